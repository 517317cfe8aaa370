// The typing benchmark's application: the sample's framework and look, one
// form with a multi-line input.
({
  name: 'typing',
  styles: ['../../examples/sample/styles/sample.css', './typing.css'],
  forms: { main: './forms/typing.vfdl' },
  start: 'main'
})
