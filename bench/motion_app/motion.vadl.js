// The motion benchmark's application: the sample's framework and look, one
// form whose box moves one step in every animation frame.
({
  name: 'motion',
  styles: ['../../examples/sample/styles/sample.css'],
  forms: { main: './forms/motion.vfdl' },
  start: 'main'
})
