// The motion benchmark's form that lays itself out by its size: the
// sample's framework and look, and a marker that its "onresize" keeps near
// the right edge.
({
  name: 'motion-resize',
  styles: ['../../examples/sample/styles/sample.css'],
  forms: { main: './forms/resize.vfdl' },
  start: 'main'
})
