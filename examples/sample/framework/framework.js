// The sample's framework: a small one, enough for the sample application.
//
// The runtime calls two entry points on the object "drovana":
//   _initEnvironment(screen)  the screen object of the bootstrap (screen.vadl
//                             is the application definition's address)
//   _loadADL()                loads the application definition, its style
//                             sheets and its first form, and shows that form
// Everything the framework reads goes through __startLoad, so the runtime's
// load road (and its cache database, for HTTP addresses) carries it. The
// definition is loaded at the session's cache level, as the bootstrap's
// modules are: the runtime asked for it once this start already, so the
// cache answers. Style sheets, forms and pictures stay fresh for the
// definition's version (the "static" level, with the version in the
// address): a start of an unchanged application asks the server nothing
// for them, and a form the cache holds opens while the server is away.
//
// An application definition (".vadl.js") and a form (".vfdl") are scripts
// whose value is an object literal; the framework runs them with
// __executeScript and builds the forms out of native elements.
(function () {
  var d = drovana;
  var app = {
    screen: null,     // the bootstrap's screen object
    vadlUrl: '',      // the application definition's address
    definition: null, // its value
    rules: {}         // class name -> [[property, value], ...] of the style sheets
  };

  // ---------------------------------------------------------------- loads

  // An address relative to a base address (its folder), with "./" and
  // "../" steps resolved; absolute addresses stay as they are.
  function resolve(base, url) {
    if (/^[a-z][a-z0-9+.-]*:\/\//i.test(url)) return url;
    var folder = base.substring(0, base.lastIndexOf('/') + 1);
    var scheme = folder.indexOf('://');
    var head = folder.substring(0, scheme + 3);
    var rest = folder.substring(scheme + 3);
    // The authority (or the empty one of file:///) stays; the path steps go.
    var slash = rest.indexOf('/');
    head += rest.substring(0, slash);
    var parts = rest.substring(slash + 1).split('/');
    parts.pop(); // the empty name after the folder's last '/'
    url.split('/').forEach(function (step) {
      if (step === '.' || step === '') return;
      if (step === '..') parts.pop();
      else parts.push(step);
    });
    return head + '/' + parts.join('/');
  }

  // The application's version, which the files of the "static" level are
  // kept for.
  function version() { return app.definition && app.definition.version ? String(app.definition.version) : ''; }

  function versioned(url) {
    return version() ? url + '?drovversion=' + encodeURIComponent(version()) : url;
  }

  // Why a load failed, in words for the user.
  function failureReason(status) {
    var reasons = { 12002: 'the server did not answer in time', 12007: 'the server\'s name is unknown',
                    12029: 'the server cannot be reached', 12030: 'the connection to the server broke' };
    if (reasons[status]) return reasons[status];
    if (status >= 400 && status < 600) return 'the server answered ' + status;
    return 'error ' + status;
  }

  // Loads a text at once (the start waits for what it needs) at the cache
  // level given ("dynamic" when none); throws when the load fails, which
  // fails the start and leaves its text on the splash.
  function loadText(url, level) {
    var result = null;
    var keep = level === 'static';
    d.__startLoad(keep ? versioned(url) : url, function (code, text, id, status) {
      result = { code: code, text: text, status: status };
    }, 'string', level || 'dynamic', false, '', '', '', false, keep ? version() : '');
    if (!result || result.code !== 0 || typeof result.text !== 'string')
      throw new Error(url + ' did not load: ' + failureReason(result ? result.status : 0));
    return result.text;
  }

  // Asks for a text of the "static" level without waiting: a load of it
  // that waits later joins this one, or finds it in the cache.
  function requestText(url) {
    d.__startLoad(versioned(url), function () {}, 'string', 'static', true, '', '', '', false, version());
  }

  function runDefinition(url, text) {
    var value = d.__executeScript(url, text);
    if (!value || typeof value !== 'object') throw new Error(url + ' defines nothing');
    return value;
  }

  // Asks for the pictures of a form's elements without waiting, before its
  // window is made: the element's own load and the window's icon (the same
  // picture) then find it loaded or on its way.
  function requestPictures(formAddress, elements) {
    (elements || []).forEach(function (e) {
      if (e.kind === 'image' && e.src) d.__getImageSize(resolve(formAddress, e.src), function () {}, 'static', '', true);
      requestPictures(formAddress, e.children);
    });
  }

  // ---------------------------------------------------------------- styles

  // The rules of a style sheet: ".name { property: value; ... }" blocks,
  // comments left out. Later rules add to earlier ones of the same class.
  function addStyleSheet(text) {
    text = text.replace(/\/\*[\s\S]*?\*\//g, '');
    var rule = /\.([A-Za-z0-9_-]+)\s*\{([^}]*)\}/g, m;
    while ((m = rule.exec(text)) !== null) {
      var list = app.rules[m[1]] || (app.rules[m[1]] = []);
      m[2].split(';').forEach(function (declaration) {
        var colon = declaration.indexOf(':');
        if (colon < 0) return;
        list.push([declaration.substring(0, colon).trim().toLowerCase(), declaration.substring(colon + 1).trim()]);
      });
    }
  }

  // CSS properties and the native setters that take their value.
  var setters = {
    'background': '__setElementHandleBackgroundObject',
    'background-color': '__setElementHandleBackgroundObject',
    'color': '__setElementHandleColorObject',
    'font': '__setElementHandleFontObject',
    'border': '__setElementHandleBorderObject',
    'border-radius': '__setElementHandleBorderRadiusObject',
    'box-shadow': '__setElementHandleShadowObject',
    'opacity': '__setElementHandleOpacityObject'
  };

  // The classes' rules on the element; `only`, when given, names the
  // properties to take.
  function applyClasses(handle, classes, only) {
    (classes || '').split(/\s+/).forEach(function (name) {
      (app.rules[name] || []).forEach(function (p) {
        if (setters[p[0]] && (!only || only.indexOf(p[0]) >= 0)) d[setters[p[0]]](handle, { value: p[1] });
      });
    });
  }

  // The alignment the classes give a text: {h, v}, empty where none.
  function textAlign(classes) {
    var align = { h: '', v: '' };
    (classes || '').split(/\s+/).forEach(function (name) {
      (app.rules[name] || []).forEach(function (p) {
        if (p[0] === 'text-align') align.h = p[1];
        else if (p[0] === 'vertical-align') align.v = p[1];
      });
    });
    return align;
  }

  // ---------------------------------------------------------------- forms

  // One shown form: its definition, its window and its elements by id.
  function FormInstance(definition, url) {
    this.definition = definition;
    this.url = url;
    this.window = 0;
    this.elements = {};
    this.tabOrder = []; // ids of the fields and buttons, in reading order
    this.focused = '';  // the id of the one with the keyboard's focus
    this.app = api;
  }

  FormInstance.prototype.setText = function (id, text) {
    var e = this.elements[id];
    if (!e) return;
    d.__setElementHandleText(e.textHandle || e.handle, String(text));
    // Assistive tools read a text by its name: it follows what shows.
    d.__setElementHandleAccessibilityLabel(e.handle, String(text));
    d.__refreshDirtyRect(this.window);
  };

  // Marked-up text: "<fc v='#rrggbb'>coloured</fc>", "<b v='1'>bold</b>".
  FormInstance.prototype.setMarkup = function (id, markup) {
    var e = this.elements[id];
    if (!e) return;
    d.__setElementHandleDecorateText(e.textHandle || e.handle, String(markup));
    d.__setElementHandleAccessibilityLabel(e.handle, plainOf(markup));
    d.__refreshDirtyRect(this.window);
  };

  // What the user typed into an input.
  FormInstance.prototype.value = function (id) {
    var e = this.elements[id];
    return e && e.inputHandle ? String(d.__getElementHandleValue(e.inputHandle)) : '';
  };

  FormInstance.prototype.clear = function (id) {
    var e = this.elements[id];
    if (!e || !e.inputHandle) return;
    d.__setElementHandleValue(e.inputHandle, '');
    d.__refreshDirtyRect(this.window);
  };

  FormInstance.prototype.close = function () { d.__closeWindowHandle(this.window); };

  FormInstance.prototype.build = function (windowHandle) {
    var form = this;
    form.window = windowHandle;
    d.__setWindowHandleText(windowHandle, form.definition.title || '');
    var root = form.make({ kind: 'box', id: '_root', className: form.definition.className,
                           rect: [0, 0, form.definition.width, form.definition.height] }, 0);
    form.root = root;
    form.parts = (form.definition.elements || []).map(function (e) { return form.make(e, root); });
    makeFrame(form);
    d.__observeSysEvent(windowHandle, '', 'onclick', function (win, element) {
      var id = element && element.id;
      var e = id && form.elements[id];
      // The form gives the keyboard to the field or button the user clicks.
      if (e && form.tabOrder.indexOf(id) >= 0) form.focus(id);
      form.press(id);
    });
    form.observeKeys();
    // A box opens with its first field or button holding the keyboard, as
    // the desktop's dialogs do, so that a screen reader names where the
    // user is.
    if (form.tabOrder.length) form.focus(form.tabOrder[0]);
    d.__refreshDirtyRect(windowHandle);
    if (typeof form.definition.onload === 'function') form.definition.onload(form);
  };

  // Makes one element (and its children) under the parent element handle
  // (0: the window's root); its handle. The kinds:
  //   container  groups its children and paints nothing
  //   box        a control: paints its background, border, corners, shadow
  //   text       a box with its text across the whole of it (a text takes
  //              its colour and font from the box around it)
  //   button     a text whose click calls the form's handler "onclick"
  //   image      a picture from an address relative to the form
  //   markup     a text whose "markup" is marked-up text
  //   input      an input the user types into, of one line unless
  //              "multiline"; "password" masks it and switches the input
  //              method off, "maxLength" caps it
  FormInstance.prototype.make = function (spec, parent) {
    var form = this;
    var r = spec.rect || [0, 0, 0, 0];
    var script = { id: spec.id || '', form: form };
    var w = form.window, h, textHandle = 0, inputHandle = 0;
    switch (spec.kind) {
      case 'container':
        h = d.__createContainerElementHandle(script, w, r[0], r[1], r[2], r[3]);
        break;
      case 'image':
        h = d.__createImageElementHandle(script, w, r[0], r[1], r[2], r[3], '', '', 0, true);
        break;
      case 'input':
        // A box that draws the field, the input inside it.
        h = d.__createControlElementHandle(script, w, r[0], r[1], r[2], r[3]);
        inputHandle = d.__createInputElementHandle(script, w, 6, 0, r[2] - 12, r[3], '', '', 0, !!spec.multiline);
        break;
      case 'text':
      case 'markup':
      case 'button':
        h = d.__createControlElementHandle(script, w, r[0], r[1], r[2], r[3]);
        // The same script object: a click on the text names its box.
        textHandle = d.__createTextElementHandle(script, w, 0, 0, r[2], r[3]);
        if (spec.kind === 'markup') d.__setElementHandleDecorateText(textHandle, spec.markup || '');
        else d.__setElementHandleText(textHandle, spec.text || '');
        break;
      default:
        h = d.__createControlElementHandle(script, w, r[0], r[1], r[2], r[3]);
        break;
    }
    if (!h) throw new Error('Cannot make element ' + spec.id);
    d.__appendElementHandle(parent, h);
    applyClasses(h, spec.className);
    if (spec.kind === 'image') d.__setElementHandleImageUrl(h, resolve(form.url, spec.src));
    if (inputHandle) {
      // The field's own settings before it joins the form, whose drawing
      // side then lays it out with its style.
      if (spec.maxLength) d.__setInputElementHandleMaxLength(inputHandle, spec.maxLength);
      if (spec.password) {
        d.__setInputElementHandleUsePassword(inputHandle, 1);
        d.__setInputElementHandleUseIme(inputHandle, 'none');
      }
      d.__appendElementHandle(h, inputHandle);
      applyClasses(inputHandle, spec.className, ['font', 'color']);
    }
    if (textHandle) {
      d.__appendElementHandle(h, textHandle);
      var align = textAlign(spec.className);
      d.__setElementHandleAlign(textHandle, align.h || (spec.kind === 'button' ? 'center' : 'left'),
                                align.v || (spec.kind === 'button' ? 'middle' : 'top'));
    }
    if (spec.id) form.elements[spec.id] = { spec: spec, handle: h, textHandle: textHandle, inputHandle: inputHandle };
    form.describe(spec, h, inputHandle);
    (spec.children || []).forEach(function (child) { form.make(child, h); });
    return h;
  };

  // ---------------------------------------------------------------- keyboard and assistive tools

  // Text without its mark-up, for assistive tools.
  function plainOf(markup) { return String(markup).replace(/<[^>]*>/g, ''); }

  // Roles by their numbers: panel, graphic, label, edit, push button.
  var roles = { panel: 10, graphic: 40, label: 41, edit: 42, button: 43 };

  // The element's role and name for assistive tools: a text by what it
  // shows, a button by its text, a field by the text of its label (the
  // element that "label" names), a picture by its "alt". A text or button
  // is one object (the text inside it is not another). Fields and buttons
  // join the tab order, in the order the form lists them.
  FormInstance.prototype.describe = function (spec, h, inputHandle) {
    var form = this, name = '';
    if (spec.kind === 'container') return; // groups only, no object of its own
    switch (spec.kind) {
      case 'text': name = spec.text || ''; break;
      case 'markup': name = plainOf(spec.markup || ''); break;
      case 'button': name = spec.text || ''; break;
      case 'image': name = spec.alt || ''; break;
      default: break;
    }
    var role = { text: 'label', markup: 'label', button: 'button', image: 'graphic' }[spec.kind] || 'panel';
    d.__setElementHandleAccessibilityRole(h, roles[role]);
    if (name) d.__setElementHandleAccessibilityLabel(h, name);
    if (spec.kind === 'text' || spec.kind === 'markup' || spec.kind === 'button')
      d.__setElementHandleAccessibilityDescLevel(h, 1);
    if (spec.kind === 'button') {
      d.__setElementHandleAccessibilityFlagFocusable(h, true);
      form.tabOrder.push(spec.id);
    }
    if (inputHandle) {
      var label = spec.label && form.elements[spec.label];
      d.__setElementHandleAccessibilityRole(inputHandle, roles.edit);
      d.__setElementHandleAccessibilityLabel(inputHandle, label ? label.spec.text || '' : spec.id);
      d.__setElementHandleAccessibilityFlagFocusable(inputHandle, true);
      if (spec.password) d.__setElementHandleAccessibilityFlagPassword(inputHandle, true);
      form.tabOrder.push(spec.id);
    }
  };

  // Gives the keyboard to a field or button; a button with the focus is
  // drawn with the focus ring.
  FormInstance.prototype.focus = function (id) {
    var form = this, e = form.elements[id];
    if (!e) return;
    var before = form.focused && form.elements[form.focused];
    if (before && before !== e && !before.inputHandle) applyClasses(before.handle, 'nofocusring', ['border']);
    form.focused = id;
    d.__setElementHandleFocus(e.inputHandle || e.handle);
    if (!e.inputHandle) applyClasses(e.handle, 'focusring', ['border']);
    d.__refreshDirtyRect(form.window);
  };

  // Tab gives the keyboard to the next field or button (shift+Tab to the
  // one before), round the form.
  FormInstance.prototype.tab = function (back) {
    var order = this.tabOrder, n = order.length;
    if (!n) return;
    var at = order.indexOf(this.focused);
    if (at < 0) at = back ? 0 : n - 1;
    this.focus(order[(at + (back ? n - 1 : 1)) % n]);
  };

  // Runs the handler that a button names, as its click does.
  FormInstance.prototype.press = function (id) {
    var e = id && this.elements[id];
    var handler = e && e.spec.onclick && this.definition[e.spec.onclick];
    if (typeof handler === 'function') handler.call(this.definition, this, e.spec);
  };

  // The keys: a field hears its own (Tab leaves it), the window the others
  // (Tab, Space or Enter on the focused button, and Escape, which closes a
  // form that is not the main one, as a desktop's dialogs close).
  FormInstance.prototype.observeKeys = function () {
    var form = this;
    form.tabOrder.forEach(function (id) {
      var input = form.elements[id].inputHandle;
      if (!input) return;
      d.__observeInputEvent(input, '', 'onkeydown', function (key, alt, ctrl, shift) {
        if (Number(key) === 9 && !alt && !ctrl) form.tab(!!shift);
      });
    });
    d.__observeSysEvent(form.window, '', 'onkeydown', function (win, element, key, alt, ctrl, shift) {
      key = Number(key);
      var e = form.elements[form.focused];
      if (key === 9 && !alt && !ctrl) form.tab(!!shift);
      else if ((key === 13 || key === 32) && e && !e.inputHandle) form.press(form.focused);
      else if (key === 27 && !form.definition.main) form.close();
    });
  };

  // ---------------------------------------------------------------- layout

  // Lays the form out for a window of the size: the form's background
  // takes the whole window; an element of the form's top level whose
  // definition says "fill" grows with the window ('width': across it,
  // keeping its margins, its top and its height; 'both': in both
  // directions); every other one keeps its size and moves with the
  // content, centred in what the window adds to the definition's size.
  // A window smaller than the definition shows the form as defined.
  FormInstance.prototype.layOut = function (width, height) {
    var form = this, def = form.definition;
    var extraW = Math.max(0, width - def.width), extraH = Math.max(0, height - def.height);
    d.__setElementHandleSize(form.root, def.width + extraW, def.height + extraH);
    (def.elements || []).forEach(function (spec, i) {
      var h = form.parts[i], r = spec.rect || [0, 0, 0, 0];
      if (spec.fill === 'width' || spec.fill === 'both') {
        d.__setElementHandleSize(h, r[2] + extraW, r[3] + (spec.fill === 'both' ? extraH : 0));
      } else {
        d.__setElementHandlePosition(h, r[0] + Math.floor(extraW / 2), r[1] + Math.floor(extraH / 2));
      }
    });
  };

  // ---------------------------------------------------------------- the frame

  // A form draws its own frame: elements whose definition says "caption"
  // move the window (a double click maximises or restores it), and the
  // main form, which the user may resize, gets thin borders along its
  // right and bottom edges and a grip in the corner, kept at the window's
  // edges as it is sized and left out while it is maximised. Every form is
  // laid out by its window's size, whatever gave it (the borders, the grip,
  // the window manager); the main form's window is never made smaller than
  // the form's definition, which its content needs.
  var kBorder = 4, kGrip = 14;
  function makeFrame(form) {
    var w = form.window, def = form.definition, edges = [];
    Object.keys(form.elements).forEach(function (id) {
      var e = form.elements[id];
      if (e.spec.caption) d.__setElementHittestValue(e.handle, 'caption');
    });
    if (def.main) {
      // Transparent areas above everything else of the form.
      edges = ['resizingborder_right', 'resizingborder_bottom', 'resizingborder_bottomright'].map(function (kind) {
        var h = d.__createContainerElementHandle({ id: '', form: form }, w, 0, 0, 0, 0);
        d.__appendElementHandle(0, h);
        d.__setElementHittestValue(h, kind);
        return h;
      });
      // The smallest size, which the desktop hears of once the window is
      // resizable.
      d.__observeSysEvent(w, '', 'ongetminmaxinfo', function () { return [def.width, def.height]; });
      d.__setSystemMenuResizable(w, true);
      // The desktop's maximise, restore and minimise commands are the
      // form's to carry out.
      var commands = { maximize: 3, restore: 1, minimize: 2 };
      d.__observeSysEvent(w, '', 'onsyscommand', function (win, element, name) {
        if (commands[name]) d.__procSysCommand(w, commands[name]);
      });
    }
    function fit(width, height, maximised) {
      form.layOut(width, height);
      var rects = [[width - kBorder, 0, kBorder, height], [0, height - kBorder, width, kBorder],
                   [width - kGrip, height - kGrip, kGrip, kGrip]];
      edges.forEach(function (h, i) {
        var r = rects[i];
        d.__setElementHandlePosition(h, r[0], r[1]);
        d.__setElementHandleSize(h, r[2], r[3]);
        d.__setElementHandleVisible(h, !maximised);
      });
      d.__refreshDirtyRect(w);
    }
    // The window may have its size from the desktop already.
    fit(d.__getWindowHandleClientWidth(w), d.__getWindowHandleClientHeight(w), false);
    d.__observeSysEvent(w, '', 'onresize', function (win, width, height, type) {
      fit(width, height, Number(type) === 2);
    });
  }

  // The corner that centres a window of the size in the work area of the
  // primary monitor (monitors are numbered from 1).
  function centredOnPrimary(width, height) {
    var n = 1;
    for (var i = 1; i <= d.__getMonitorCount(); i++) {
      if (d.__isPrimaryMonitor(i)) { n = i; break; }
    }
    var rect = d.__getScreenRect(n);
    var availW = d.__getScreenAvailWidth(n), availH = d.__getScreenAvailHeight(n);
    return [rect[0] + Math.max(0, Math.floor((availW - width) / 2)),
            rect[1] + Math.max(0, Math.floor((availH - height) / 2))];
  }

  function formUrl(name) { return resolve(app.vadlUrl, app.definition.forms[name]); }

  // Opens a form of the application by its name (its text, when it was
  // loaded already); the main form makes the main window, whose closing
  // ends the application; a modal form returns once it is closed. A form
  // that does not load over its owner says why in the owner's status line
  // (its element "status") and opens nothing.
  function openForm(name, owner, text) {
    var url = formUrl(name), definition;
    try {
      definition = runDefinition(url, text === undefined ? loadText(url, 'static') : text);
    } catch (e) {
      if (!owner) throw e;
      owner.setText('status', 'Cannot open the ' + name + ' form: ' + e.message + '.');
      return null;
    }
    requestPictures(url, definition.elements);
    var form = new FormInstance(definition, url);
    var width = definition.width, height = definition.height;
    // The main window goes to the middle of the primary monitor's work
    // area, a modal form over the middle of its owner.
    var place = centredOnPrimary(width, height), x = place[0], y = place[1];
    if (owner) {
      x = d.__getWindowHandlePosX(owner.window) + Math.floor((owner.definition.width - width) / 2);
      y = d.__getWindowHandlePosY(owner.window) + Math.floor((owner.definition.height - height) / 2);
    }
    var made = function (o, handle) {
      form.build(handle);
      if (definition.main) {
        // A later launch with "-V" hands its value to this copy: the title
        // shows it; "dump:<name>" writes the window's scene graph to
        // <name>.json in the current folder instead (for diagnosis).
        d.__observeSysEvent(handle, '', 'onduplicateexecution', function (win, values) {
          var text = values ? String(values) : '';
          if (text.indexOf('dump:') === 0) d.__dumpSceneGraphToFile(handle, text.substring(5));
          else if (text) d.__setWindowHandleText(handle, (definition.title || '') + ' - ' + text);
        });
        d.__initApplication();
        // One line in the application's trace log (debug level, kept by the
        // default threshold).
        d.__writeTraceLog('main form shown: ' + (definition.title || ''), 4, 'file');
      }
    };
    if (definition.main) {
      d.__createWindowHandle(0, form, 0, x, y, width, height, 0, false, true, true, made, null);
    } else {
      d.__createModalWindowHandle(owner ? owner.window : 0, form, 0, x, y, width, height, 0, false, 0, made, false);
    }
    return form;
  }

  // What the application's scripts may use.
  var api = {
    open: openForm,
    // A property of the bootstrap's screen entry ("live": the status
    // server's address); undefined when it has none.
    setting: function (name) { return app.screen ? app.screen[name] : undefined; }
  };

  // ---------------------------------------------------------------- entry points

  d._initEnvironment = function (screen) {
    app.screen = screen;
    app.vadlUrl = screen && screen.vadl ? String(screen.vadl) : '';
  };

  d._loadADL = function () {
    if (!app.vadlUrl) throw new Error('No application definition');
    app.definition = runDefinition(app.vadlUrl, loadText(app.vadlUrl, 'session'));
    // The style sheets and the first form travel together: the sheets are
    // asked for first, the form is waited for, then the sheets (arrived
    // meanwhile, or joined while still on their way).
    var sheets = (app.definition.styles || []).map(function (sheet) { return resolve(app.vadlUrl, sheet); });
    sheets.forEach(requestText);
    var start = loadText(formUrl(app.definition.start), 'static');
    sheets.forEach(function (url) { addStyleSheet(loadText(url, 'static')); });
    // The forms' objects are kept up to date for assistive tools.
    d.__setEnableAccessibility(true);
    openForm(app.definition.start, null, start);
  };
})();
