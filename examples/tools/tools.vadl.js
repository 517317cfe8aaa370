// The tools sample: its main form.
({
  name: 'tools',
  main: './forms/main.vfdl'
})
