// The sample application: its style sheets, its forms by name, and the
// form it starts with.
({
  name: 'sample',
  styles: ['./styles/sample.css'],
  forms: {
    main: './forms/main.vfdl',
    about: './forms/about.vfdl'
  },
  start: 'main'
})
