// The tools sample: its version (its form is kept in the cache for it: a
// new version loads it anew), its main form, and the data that form reads,
// which is asked for together with the form.
({
  name: 'tools',
  version: '1',
  main: './forms/main.vfdl',
  data: ['./data/orders.json', './data/release.json']
})
