// The DevTools end-to-end test's framework: it loads the application
// definition without waiting (so its completion comes from the message loop,
// once the DevTools server listens), runs it and opens its main window; the trace functions write
// to the console through two frames that the bridge strips.
(function () {
  var d = drovana;
  var vadlUrl = '';

  drovana._writeTraceLog = function (text) {
    console.log(text);
  };
  drovana._trace = function (text) {
    drovana._writeTraceLog(text);
  };

  d._initEnvironment = function (screen) {
    vadlUrl = screen && screen.vadl ? String(screen.vadl) : '';
  };

  d._loadADL = function () {
    d.__startLoad(vadlUrl, function (code, text) {
      if (code !== 0) throw new Error('Cannot load ' + vadlUrl);
      globalThis.app = d.__executeScript(vadlUrl, text);
      // The main window makes it a running application; closing it ends
      // the program.
      d.__createWindowHandle(0, {}, 0, 40, 40, 240, 120, 0, false, true, true, function () {
        d.__initApplication();
        globalThis.app.loaded = true;
      }, null);
    }, 'string', 'dynamic', true);
  };
})();
