// The application the DevTools client drives: a breakpoint goes on the
// line of "step", and "fail" throws from a load's completion, which
// nothing catches.
({
  add: function (a, b) {
    var sum = a + b;
    return sum; // step
  },
  fail: function (url) {
    drovana.__startLoad(url, function () {
      throw new Error('failed on purpose');
    }, 'string', 'dynamic', true);
  }
})
