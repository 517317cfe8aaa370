// The sample application: its version (its style sheets, forms and
// pictures are kept in the cache for it: a new version loads them anew),
// its style sheets, its forms by name, and the form it starts with.
({
  name: 'sample',
  version: '1',
  styles: ['./styles/sample.css'],
  forms: {
    main: './forms/main.vfdl',
    about: './forms/about.vfdl'
  },
  start: 'main'
})
