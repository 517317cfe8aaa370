// The tools sample's framework: one main form, built from a description
// whose elements carry their look inline ("style": CSS values by property).
//
// The runtime calls two entry points on the object "drovana":
//   _initEnvironment(screen)  the bootstrap's screen object (screen.vadl is
//                             the application definition's address)
//   _loadADL()                loads the definition and its main form and
//                             shows it
// Every file comes through __startLoad, so over HTTP the runtime's cache
// database carries it. The definition is loaded at the session's level:
// the bootstrap's modules brought it in this start already. The form stays
// fresh for the definition's version (the "static" level, the version in
// its address), so an unchanged application does not ask for it again;
// the data the definition lists for the form is asked for at the dynamic
// level, together with the form, and reaches the form when it comes.
(function () {
  var d = drovana;
  var env = { screen: null, vadl: '', definition: null };

  // An address relative to the folder of `base`; absolute ones stay.
  function addressOf(base, relative) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(relative)) return relative;
    var steps = base.substring(0, base.lastIndexOf('/')).split('/');
    relative.split('/').forEach(function (s) {
      if (s === '..') steps.pop();
      else if (s !== '.' && s !== '') steps.push(s);
    });
    return steps.join('/');
  }

  // The application's version, which the "static" level keeps files for.
  function version() { return env.definition && env.definition.version ? String(env.definition.version) : ''; }

  function versioned(url) { return url + '?drovversion=' + encodeURIComponent(version()); }

  // A text loaded at once at the cache level given; a failed load fails
  // the start (the splash keeps the reason).
  function fetch(url, level) {
    var got = null, keep = level === 'static' && version() !== '';
    d.__startLoad(keep ? versioned(url) : url, function (code, text) {
      got = { code: code, text: text };
    }, 'string', level, false, '', '', '', false, keep ? version() : '');
    if (!got || got.code !== 0 || typeof got.text !== 'string') throw new Error('Cannot load ' + url);
    return got.text;
  }

  // Asks for a text of the "static" level without waiting: the load that
  // waits for it later joins this one, or finds it in the cache.
  function prefetch(url) {
    if (version() === '') return;
    d.__startLoad(versioned(url), function () {}, 'string', 'static', true, '', '', '', false, version());
  }

  function evaluate(url, level) {
    var value = d.__executeScript(url, fetch(url, level));
    if (!value || typeof value !== 'object') throw new Error(url + ' defines nothing');
    return value;
  }

  // Texts asked for without waiting, by address: whether the load ended,
  // its text (null when it failed) and who waits for it.
  var requested = {};

  function request(url) {
    if (requested[url]) return requested[url];
    var entry = requested[url] = { done: false, text: null, waiting: [] };
    d.__startLoad(url, function (code, text) {
      entry.done = true;
      entry.text = code === 0 && typeof text === 'string' ? text : null;
      if (entry.text === null) trace('Cannot load ' + url);
      entry.waiting.splice(0).forEach(function (then) { then(entry.text); });
    }, 'string', 'dynamic', true);
    return entry;
  }

  // Calls `then` with the text of `url` once its load has ended (null when
  // it failed): at once when it has, else when it does.
  function loaded(url, then) {
    var entry = request(url);
    if (entry.done) then(entry.text);
    else entry.waiting.push(then);
  }

  // Inline style properties and the element setters that take them.
  // A line in the application's trace file (debug level, which the default
  // threshold keeps).
  function trace(text) { d.__writeTraceLog(String(text), 4, 'file'); }

  var setterOf = {
    background: '__setElementHandleBackgroundObject',
    color: '__setElementHandleColorObject',
    font: '__setElementHandleFontObject',
    border: '__setElementHandleBorderObject',
    radius: '__setElementHandleBorderRadiusObject'
  };

  // ------------------------------------------------------------- the form

  function Form(definition, url) {
    this.definition = definition;
    this.url = url;
    this.window = 0;
    this.parts = {};   // id -> { spec, handle, text, within: the id of its box, hidden }
    this.buttons = []; // ids of the buttons, in the order Tab visits them
    this.focused = -1; // the index of the one with the focus
    this.unmade = [];  // ids of plug-ins and web views not made yet (see makeShown)
    this.app = api;
  }

  Form.prototype.handle = function (id) { return this.parts[id] ? this.parts[id].handle : 0; };

  // The object to call of a plug-in or web-view element (undefined without
  // one), asked for once.
  Form.prototype.object = function (id) {
    var p = this.parts[id];
    if (p && p.object === undefined) p.object = d.__getPluginElementHandleObject(p.handle);
    return p ? p.object : undefined;
  };

  Form.prototype.setText = function (id, text) {
    var p = this.parts[id];
    if (!p) return;
    d.__setElementHandleText(p.text || p.handle, String(text));
    if (p.spec.role && !p.spec.label) d.__setElementHandleAccessibilityLabel(p.handle, String(text));
    // A traced element's texts go to the trace file too.
    if (p.spec.traced) trace(id + ': ' + text);
    d.__refreshDirtyRect(this.window);
  };

  Form.prototype.show = function (id, shown) {
    var form = this, p = form.parts[id];
    if (!p) return;
    p.hidden = !shown;
    d.__setElementHandleVisible(p.handle, !!shown);
    // Components that show now are made once the code that showed them is
    // done (a transition between its start and its end sees the form as
    // before), or once the transition has played (see transition).
    if (shown && form.unmade.length) form.makeLater(0);
  };

  // Makes the components that show, `delay` ms from now; an earlier call
  // that asked for later keeps its time.
  Form.prototype.makeLater = function (delay) {
    var form = this, at = Date.now() + delay;
    if (form.making) {
      if (at <= form.makingAt) return;
      d.__clearSystemTimer(form.window, form.making);
    }
    form.makingAt = at;
    form.making = d.__setSystemTimer(form.window, function () {
      d.__clearSystemTimer(form.window, form.making);
      form.making = 0;
      form.makeShown();
    }, delay);
  };

  // Changes the box `id` with a transition effect (`options` as
  // __beginTransitionEffect takes them): the effect takes its picture of
  // the box, `change` changes the box, and the effect plays toward the box
  // as changed. A web view or plug-in that the change shows is made once
  // the effect has played, with its place empty meanwhile: making a web
  // view starts the browser engine on the form's thread, the thread that
  // puts the effect's frames on the screen, which would stand still.
  Form.prototype.transition = function (id, options, change) {
    var form = this, h = form.handle(id);
    var duration = typeof options.duration === 'number' ? options.duration : 700;
    d.__beginTransitionEffect(h, options);
    change();
    d.__applyTransitionEffect(h);
    // A little past the end: the effect's last frame goes to the screen
    // first.
    if (form.unmade.length && duration > 0) form.makeLater(duration + 100);
  };

  // Whether the element and every box around it show.
  Form.prototype.showing = function (id) {
    for (var p = this.parts[id]; p; p = this.parts[p.within]) if (p.hidden) return false;
    return true;
  };

  // A web view brings the browser engine and its processes with it, and a
  // plug-in its component's library: each is made when its element first
  // shows, not with the form.
  Form.prototype.makeShown = function () {
    var form = this, def = form.definition;
    form.unmade = form.unmade.filter(function (id) {
      if (!form.showing(id)) return true;
      var p = form.parts[id];
      if (p.spec.kind === 'webview') {
        d._plugin.__createdWebViewPluginElementHandle(p.handle);
        return false;
      }
      // A component that is not registered leaves the element empty.
      d.__createdPluginElementHandle(p.handle);
      p.object = d.__getPluginElementHandleObject(p.handle);
      if (typeof def[p.spec.ready] === 'function') def[p.spec.ready](form, p.object);
      return false;
    });
  };

  Form.prototype.address = function (relative) { return addressOf(this.url, relative); };

  // Kinds of element:
  //   box      a control that paints its style; its children inside it
  //   text     a box with a text across it
  //   button   a text whose click calls the form's function `onclick`
  //   canvas   a drawing surface, drawn by the form's function `draw`
  //   plugin   a component of the object model (`classid`: its ProgID or
  //            class id, created from its registration), drawing in the
  //            form; its events go to the form's function `onevent`, and
  //            once the component is made (when its element first shows)
  //            the form's function `ready` gets its object to call
  //   webview  a web page inside the form; its events ("Initialize",
  //            "DocumentComplete", "UserNotify" with the page's message)
  //            go to the form's function `onevent` (after the form and
  //            the element's id); `form.object(id)` is the view to call
  //            ("Navigate", "InjectScript"); the view is made when
  //            its element first shows
  Form.prototype.make = function (spec, parent, within) {
    var form = this, r = spec.rect, w = form.window, text = 0, h;
    // The script object of the element: what clicks, drops and the
    // assistive tools' roles read.
    var object = { id: spec.id || '', form: form };
    if (spec.role) object.linkedcontrol = { _type_name: spec.role, text: spec.text || spec.label || '' };
    if (spec.kind === 'canvas') {
      h = d.__createCanvasElementHandle(object, w, r[0], r[1], r[2], r[3], '', '', 0, false);
    } else if (spec.kind === 'plugin') {
      h = d.__createPluginElementHandle(object, w, r[0], r[1], r[2], r[3], '', '', 0, false);
    } else if (spec.kind === 'webview') {
      h = d._plugin.__createWebViewPluginElementHandle(object, w, r[0], r[1], r[2], r[3]);
    } else {
      h = d.__createControlElementHandle(object, w, r[0], r[1], r[2], r[3]);
    }
    if (!h) throw new Error('Cannot make ' + spec.id);
    d.__appendElementHandle(parent, h);
    // A text takes its colour and font from the box around it.
    var style = spec.style || {};
    Object.keys(style).forEach(function (p) {
      if (setterOf[p]) d[setterOf[p]](h, { value: style[p] });
    });
    if (spec.kind === 'text' || spec.kind === 'button') {
      text = d.__createTextElementHandle(object, w, spec.pad || 0, 0, r[2] - 2 * (spec.pad || 0), r[3]);
      d.__appendElementHandle(h, text);
      d.__setElementHandleAlign(text, spec.kind === 'button' ? 'center' : (spec.align || 'left'), spec.valign || 'middle');
      d.__setElementHandleText(text, spec.text || '');
    }
    if (spec.role) {
      // Roles by their numbers for assistive tools: push button, static
      // text, list.
      d.__setElementHandleAccessibilityEnable(h, true);
      if (spec.role === 'Button') {
        d.__setElementHandleAccessibilityFlagFocusable(h, true);
        form.buttons.push(spec.id);
      }
      d.__setElementHandleAccessibilityRole(h, { Button: 43, Label: 41, List: 33 }[spec.role] || 10);
      d.__setElementHandleAccessibilityLabel(h, spec.label || spec.text || spec.id);
    }
    form.parts[spec.id] = { spec: spec, handle: h, text: text, within: within };
    if (spec.kind === 'plugin') {
      d.__setPluginElementHandleClassId(h, spec.classid);
      d.__setPluginElementHandleWindowed(h, false);
      d.__observeWrapperEvent(h, '', '_on_plugin_event', function () {
        var handler = form.definition[spec.onevent];
        if (typeof handler === 'function') handler.apply(form.definition, [form].concat(Array.prototype.slice.call(arguments)));
      });
      form.unmade.push(spec.id);
    }
    if (spec.kind === 'webview') {
      // The handler first: the view tells "Initialize" while it is made.
      d.__observeWrapperEvent(h, '', '_on_plugin_event', function () {
        var handler = form.definition[spec.onevent];
        if (typeof handler === 'function') handler.apply(form.definition, [form, spec.id].concat(Array.prototype.slice.call(arguments)));
      });
      form.unmade.push(spec.id);
    }
    (spec.children || []).forEach(function (child) { form.make(child, h, spec.id); });
    return h;
  };

  Form.prototype.build = function (windowHandle) {
    var form = this, def = form.definition;
    form.window = windowHandle;
    d.__setWindowHandleText(windowHandle, def.title);
    var root = form.make({ kind: 'box', id: '_root', rect: [0, 0, def.width, def.height], style: def.style }, 0);
    def.elements.forEach(function (spec) { form.make(spec, root, '_root'); });
    d.__observeSysEvent(windowHandle, '', 'onclick', function (win, element) {
      var p = element && form.parts[element.id];
      var handler = p && p.spec.onclick && def[p.spec.onclick];
      if (typeof handler === 'function') handler.call(def, form, p.spec);
    });
    // The keyboard: Tab gives the focus to the next button (shift+Tab to
    // the one before), round the form; the focused one is drawn with the
    // focus ring, and Enter or space presses it. Assistive tools hear of
    // each move from the focus itself.
    d.__observeSysEvent(windowHandle, '', 'onkeydown', function (win, element, key, alt, ctrl, shift) {
      var n = form.buttons.length, id = form.buttons[form.focused];
      if (Number(key) === 9 && n && !alt && !ctrl) {
        if (id) d.__setElementHandleBorderObject(form.handle(id), { value: (form.parts[id].spec.style || {}).border || '0px none' });
        if (form.focused < 0) form.focused = shift ? n - 1 : 0;
        else form.focused = shift ? (form.focused + n - 1) % n : (form.focused + 1) % n;
        id = form.buttons[form.focused];
        d.__setElementHandleFocus(form.handle(id));
        d.__setElementHandleBorderObject(form.handle(id), { value: '2px solid #f0b429' });
        d.__refreshDirtyRect(windowHandle);
      } else if ((Number(key) === 13 || Number(key) === 32) && id) {
        var handler = def[form.parts[id].spec.onclick];
        if (typeof handler === 'function') handler.call(def, form, form.parts[id].spec);
      }
    });
    def.elements.forEach(function draw(spec) {
      if (spec.kind === 'canvas' && typeof def[spec.draw] === 'function') def[spec.draw](form, form.parts[spec.id].handle);
      (spec.children || []).forEach(draw);
    });
    d.__refreshDirtyRect(windowHandle);
    if (typeof def.onload === 'function') def.onload(form);
    form.makeShown();
  };

  // ------------------------------------------------------------- the window

  // Where the main window goes, from the screen information: the primary
  // monitor's work area (monitors count from 1), a corner `margin` in from
  // its top right, kept whole on the screen.
  function placeOnPrimary(width, height, margin) {
    var n = 1;
    for (var i = 1; i <= d.__getMonitorCount(); i++) if (d.__isPrimaryMonitor(i)) n = i;
    var area = d.__getScreenRect(n);
    var x = area[0] + Math.max(0, d.__getScreenAvailWidth(n) - width - margin);
    var y = area[1] + Math.min(margin, Math.max(0, d.__getScreenAvailHeight(n) - height));
    return [x, y];
  }

  function openMain() {
    var url = addressOf(env.vadl, env.definition.main);
    // The form's data travels with the form. The form is asked for first:
    // it takes the first connection free, the data the others.
    prefetch(url);
    (env.definition.data || []).forEach(function (file) { request(addressOf(env.vadl, file)); });
    var def = evaluate(url, 'static');
    var form = new Form(def, url);
    var at = placeOnPrimary(def.width, def.height, def.margin || 0);
    d.__createWindowHandle(0, form, 0, at[0], at[1], def.width, def.height, 0, false, true, true, function (o, handle) {
      try {
        form.build(handle);
      } catch (e) {
        trace('the form failed: ' + (e && e.stack || e));
      }
      d.__initApplication();
    }, null);
  }

  var api = {
    loaded: loaded,
    trace: trace,
    address: function (relative) { return addressOf(env.vadl, relative); },
    setting: function (name) { return env.screen ? env.screen[name] : undefined; }
  };

  // Texts of the runtime's questions to the user (a local file, a foreign
  // domain, a certificate, a native object); "%0" is what is asked about.
  var promptTexts = {
    msg_access_invalid_file: 'The application wants to open a file outside its own folders:\n\n%0\n\nAllow it?',
    msg_permit_folder: 'Always allow this folder and the folders in it',
    msg_access_invalid_domain: 'The application wants to reach another site:\n\n%0\n\nAllow it?',
    msg_permit_domain: 'Always allow this site',
    msg_access_invalid_cert: 'The site\'s certificate is not trusted:\n\n%0\n\nGo on anyway?',
    msg_permit_cert: 'Always accept this certificate',
    msg_access_invalid_object: 'The form wants to run a native object that may act outside the runtime:\n\n%0\n\nAllow it?',
    msg_permit_object: 'Always allow this object'
  };

  d._initEnvironment = function (screen) {
    Object.keys(promptTexts).forEach(function (id) { d.__setBrowserErrorMsg(id, promptTexts[id]); });
    env.screen = screen;
    env.vadl = screen && screen.vadl ? String(screen.vadl) : '';
  };

  d._loadADL = function () {
    if (!env.vadl) throw new Error('No application definition');
    env.definition = evaluate(env.vadl, 'session');
    // The form's accessible tree is kept up to date for assistive tools.
    d.__setEnableAccessibility(true);
    openMain();
  };
})();
