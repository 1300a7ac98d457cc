// The page's side of the browser layer: the elements of the form and its controls, the
// frames, the doorbell that wakes the main thread, and what assistive tools read. Every
// function runs on the browser's main thread: only it touches the page.

mergeInto(LibraryManager.library, {
  $Kringelei: {
    // Elements by the numbers the C++ side knows them by; 0 is none.
    elements: [null],
    // Ends a wait of kringelei_page_wait early, while one runs.
    sleeper: null,
    channel: null,
    posted: [],
    styled: false,

    add: function(element) {
      var id = Kringelei.elements.length;
      Kringelei.elements.push(element);
      element.id = 'kringelei-' + id;
      return id;
    },

    // Runs `task` in a task of its own, soon: behind whatever the browser has queued, not
    // as a microtask, which would come before input.
    post: function(task) {
      if (!Kringelei.channel) {
        Kringelei.channel = new MessageChannel();
        Kringelei.channel.port1.onmessage = function() {
          var task = Kringelei.posted.shift();
          if (task) task();
        };
      }
      Kringelei.posted.push(task);
      Kringelei.channel.port2.postMessage(0);
    },

    // Ends the wait after the code that asks returns: the suspended code cannot resume from
    // within a call of the module.
    // An element of the class given, at its designed place.
    placed: function(tag, className, left, top, width, height) {
      var element = document.createElement(tag);
      element.className = className;
      element.style.left = left + 'px';
      element.style.top = top + 'px';
      element.style.width = width + 'px';
      element.style.height = height + 'px';
      return element;
    },

    wakeSleeper: function() {
      var sleeper = Kringelei.sleeper;
      if (sleeper) {
        Kringelei.sleeper = null;
        queueMicrotask(sleeper);
      }
    },

    // The look of the form and its controls, once per page.
    style: function() {
      if (Kringelei.styled) return;
      Kringelei.styled = true;
      var face = 'rgb(240, 240, 240)';
      var css = [
        '.kringelei-form { display: inline-block; vertical-align: top; background: ' + face + ';',
        '  border: 1px solid rgb(160, 160, 160); }',
        '.kringelei-form[hidden] { display: none; }',
        '.kringelei-title { height: 18px; line-height: 18px; padding: 0 4px; overflow: hidden;',
        '  white-space: pre; color: #fff; background: rgb(0, 0, 128);',
        '  font: bold 11px "Kringelei Title", "Nimbus Sans", "Liberation Sans", "DejaVu Sans",',
        '    Arial, sans-serif; }',
        '.kringelei-client { position: relative; background: ' + face + '; overflow: hidden; }',
        '.kringelei-panel { position: absolute; overflow: hidden; }',
        '.kringelei-fill { position: absolute; }',
        '.kringelei-box { position: absolute; left: 0; top: 0; }',
        '.kringelei-button { position: absolute; box-sizing: border-box; margin: 0; padding: 0;',
        '  overflow: hidden; white-space: nowrap; color: #000; background: ' + face + ';',
        '  border: 1px solid rgb(112, 112, 112); border-radius: 0;',
        '  font: 11px "Kringelei Caption", "Nimbus Sans Narrow", "Liberation Sans Narrow",',
        '    "Arial Narrow", "DejaVu Sans Condensed", sans-serif; }',
        '.kringelei-button:hover { background: rgb(229, 241, 251); border-color: rgb(0, 120, 215); }',
        '.kringelei-button:active { background: rgb(204, 228, 247); }',
        '.kringelei-button:focus-visible { outline: 1px dotted #000; outline-offset: -4px; }',
        '.kringelei-caption { display: inline-block; position: relative; transform-origin: center; }',
        '.kringelei-announcements { position: absolute; width: 1px; height: 1px; overflow: hidden;',
        '  clip-path: inset(50%); white-space: nowrap; }'
      ].join('\n');
      var style = document.createElement('style');
      style.textContent = css;
      document.head.appendChild(style);
      // A change of the device pixel ratio (the browser's zoom, another screen) reaches the
      // boxes, which make their pictures anew at the next frame. Browsers tell it through a
      // media query, some only through a resize, some (under emulation) not at all: the
      // ratio is also looked at twice a second.
      var ratio = window.devicePixelRatio || 1;
      var look = function() {
        var now = window.devicePixelRatio || 1;
        if (now !== ratio) {
          ratio = now;
          _kringelei_ratio_changed();
          follow();
        }
      };
      var follow = function() {
        var query = matchMedia('(resolution: ' + ratio + 'dppx)');
        query.addEventListener('change', look, {once: true});
      };
      follow();
      window.addEventListener('resize', look);
      setInterval(look, 500);
      // Captions are fitted again once the page's fonts are there, and whenever a font
      // comes later.
      if (document.fonts && document.fonts.ready) {
        var refit = function() {
          document.querySelectorAll('.kringelei-button').forEach(Kringelei.fit);
        };
        document.fonts.ready.then(refit);
        document.fonts.addEventListener('loadingdone', refit);
      }
    },

    // Narrows a caption that the font at hand makes wider than its button, and puts it on
    // whole pixels, as the system's own buttons draw their text: centred, rounded to the
    // left and up. So its letters come out alike in every browser.
    fit: function(button) {
      var caption = button.firstChild;
      caption.style.transform = '';
      caption.style.left = '';
      caption.style.top = '';
      var room = button.clientWidth - 4;
      var width = caption.getBoundingClientRect().width;
      if (width > room && width > 0) {
        caption.style.transform = 'scaleX(' + (room / width) + ')';
      }
      var place = caption.getBoundingClientRect();
      var inside = button.getBoundingClientRect();
      var left = place.left - inside.left;
      var top = place.top - inside.top;
      caption.style.left = (Math.floor(left + 0.01) - left) + 'px';
      caption.style.top = (Math.floor(top + 0.01) - top) + 'px';
    }
  },

  kringelei_page_arm_doorbell__deps: ['$Kringelei'],
  kringelei_page_arm_doorbell: function(word) {
    if (typeof Atomics.waitAsync !== 'function') return 0;
    var index = word >> 2;
    var arm = function() {
      var wait = Atomics.waitAsync(HEAP32, index, 0);
      if (wait.async) {
        wait.value.then(ring);
      } else {
        Kringelei.post(ring);
      }
    };
    var ring = function() {
      _kringelei_serve();
      arm();
    };
    arm();
    return 1;
  },

  kringelei_page_post_serve__deps: ['$Kringelei'],
  kringelei_page_post_serve: function() {
    Kringelei.post(function() { _kringelei_serve(); });
  },

  kringelei_page_served__deps: ['$Kringelei'],
  kringelei_page_served: function() {
    Kringelei.wakeSleeper();
  },

  kringelei_page_can_wait: function() {
#if ASYNCIFY
    return 1;
#else
    return 0;
#endif
  },

#if ASYNCIFY
  kringelei_page_wait__deps: ['$Kringelei', '$Asyncify'],
#else
  kringelei_page_wait__deps: ['$Kringelei'],
#endif
  kringelei_page_wait: function(milliseconds) {
#if ASYNCIFY
    return Asyncify.handleSleep(function(wakeUp) {
      var timer = null;
      var done = false;
      var finish = function() {
        if (done) return;
        done = true;
        if (Kringelei.sleeper === finish) Kringelei.sleeper = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp();
      };
      if (milliseconds <= 0) {
        Kringelei.post(finish);
        return;
      }
      Kringelei.sleeper = finish;
      timer = setTimeout(finish, milliseconds);
    });
#endif
  },

  kringelei_page_return_keeping_stack__deps: ['$runtimeKeepalivePush'],
  kringelei_page_return_keeping_stack: function(floor) {
    // The exception that takes the main thread back to the browser passes Emscripten's
    // wrappers of calls that may throw, which set the stack pointer back to where each call
    // began: in the end to where main was called, above the frames whose objects the
    // program keeps using. Before anything else can call into the module, the stack pointer
    // goes below them again.
    queueMicrotask(function() { stackRestore(floor); });
    {{{ runtimeKeepalivePush() }}}
    throw 'unwind';
  },

  kringelei_page_request_frame: function() {
    requestAnimationFrame(function() { _kringelei_frame(); });
  },

  kringelei_page_ratio: function() {
    return window.devicePixelRatio || 1;
  },

  kringelei_page_form__deps: ['$Kringelei'],
  kringelei_page_form: function(caption, clientWidth, clientHeight, extentWidth, extentHeight) {
    Kringelei.style();
    var form = document.createElement('div');
    form.className = 'kringelei-form';
    form.hidden = true;
    form.setAttribute('role', 'region');
    var title = document.createElement('div');
    title.className = 'kringelei-title';
    title.textContent = UTF8ToString(caption);
    // The form's name says the caption's words; the padding is not for reading.
    title.setAttribute('aria-hidden', 'true');
    var client = document.createElement('div');
    client.className = 'kringelei-client';
    client.style.width = clientWidth + 'px';
    client.style.height = clientHeight + 'px';
    client.style.minWidth = extentWidth + 'px';
    client.style.minHeight = extentHeight + 'px';
    var announcements = document.createElement('div');
    announcements.className = 'kringelei-announcements';
    announcements.setAttribute('role', 'log');
    announcements.setAttribute('aria-live', 'polite');
    form.appendChild(title);
    form.appendChild(client);
    form.appendChild(announcements);
    form.kringeleiClient = client;
    form.kringeleiAnnouncements = announcements;
    title.style.width = (clientWidth - 8) + 'px';
    (document.getElementById('kringelei') || document.body).appendChild(form);
    return Kringelei.add(form);
  },

  kringelei_page_show__deps: ['$Kringelei'],
  kringelei_page_show: function(element, shown) {
    var form = Kringelei.elements[element];
    form.hidden = !shown;
    if (shown) form.querySelectorAll('.kringelei-button').forEach(Kringelei.fit);
    if (shown && form.kringeleiFocus) {
      // The focus moves without scrolling: the page, or the page that holds it in a frame,
      // shows from its top.
      form.kringeleiFocus.focus({preventScroll: true});
      form.kringeleiFocus = null;
    }
  },

  kringelei_page_remove__deps: ['$Kringelei'],
  kringelei_page_remove: function(element) {
    var form = Kringelei.elements[element];
    if (form) form.remove();
    Kringelei.elements[element] = null;
  },

  kringelei_page_name_form__deps: ['$Kringelei'],
  kringelei_page_name_form: function(element, name) {
    var text = UTF8ToString(name);
    Kringelei.elements[element].setAttribute('aria-label', text);
    document.title = text;
  },

  kringelei_page_announce__deps: ['$Kringelei'],
  kringelei_page_announce: function(element, message) {
    // One line per message in the log: each is said once, as it is added.
    var log = Kringelei.elements[element].kringeleiAnnouncements;
    var line = document.createElement('div');
    line.textContent = UTF8ToString(message);
    log.appendChild(line);
    while (log.childNodes.length > 32) log.removeChild(log.firstChild);
  },

  kringelei_page_panel__deps: ['$Kringelei'],
  kringelei_page_panel: function(parent, left, top, width, height) {
    var panel = Kringelei.placed('div', 'kringelei-panel', left, top, width, height);
    var holder = Kringelei.elements[parent];
    (holder.kringeleiClient || holder).appendChild(panel);
    return Kringelei.add(panel);
  },

  kringelei_page_fill__deps: ['$Kringelei'],
  kringelei_page_fill: function(panel, left, top, width, height, red, green, blue) {
    var fill = Kringelei.placed('div', 'kringelei-fill', left, top, width, height);
    fill.style.background = 'rgb(' + red + ', ' + green + ', ' + blue + ')';
    Kringelei.elements[panel].appendChild(fill);
  },

  kringelei_page_canvas__deps: ['$Kringelei', 'kringelei_page_resize_canvas'],
  kringelei_page_canvas: function(panel, width, height, pictureWidth, pictureHeight) {
    var canvas = document.createElement('canvas');
    canvas.className = 'kringelei-box';
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    // It shows pictures only; its panel is what assistive tools read.
    canvas.setAttribute('aria-hidden', 'true');
    Kringelei.elements[panel].appendChild(canvas);
    var id = Kringelei.add(canvas);
    _kringelei_page_resize_canvas(id, pictureWidth, pictureHeight);
    return id;
  },

  kringelei_page_resize_canvas__deps: ['$Kringelei'],
  kringelei_page_resize_canvas: function(element, pictureWidth, pictureHeight) {
    var canvas = Kringelei.elements[element];
    canvas.width = pictureWidth;
    canvas.height = pictureHeight;
    canvas.kringeleiContext = canvas.getContext('2d');
    // Made in advance: an ImageData cannot be made on the module's shared memory, and the
    // pictures are copied into this one.
    canvas.kringeleiImage = new ImageData(Math.max(pictureWidth, 1), Math.max(pictureHeight, 1));
    canvas.kringeleiEmpty = true;
  },

  kringelei_page_put_picture__deps: ['$Kringelei'],
  kringelei_page_put_picture: function(element, pixels, empty) {
    var canvas = Kringelei.elements[element];
    if (empty) {
      if (!canvas.kringeleiEmpty) {
        canvas.kringeleiContext.clearRect(0, 0, canvas.width, canvas.height);
        canvas.kringeleiEmpty = true;
      }
      return;
    }
    var image = canvas.kringeleiImage;
    image.data.set(HEAPU8.subarray(pixels, pixels + image.data.length));
    canvas.kringeleiContext.putImageData(image, 0, 0);
    canvas.kringeleiEmpty = false;
  },

  kringelei_page_button__deps: ['$Kringelei'],
  kringelei_page_button: function(parent, caption, left, top, width, height) {
    var button = Kringelei.placed('button', 'kringelei-button', left, top, width, height);
    button.type = 'button';
    var text = document.createElement('span');
    text.className = 'kringelei-caption';
    text.textContent = UTF8ToString(caption);
    button.appendChild(text);
    var holder = Kringelei.elements[parent];
    (holder.kringeleiClient || holder).appendChild(button);
    var id = Kringelei.add(button);
    button.addEventListener('click', function() { _kringelei_button_clicked(id); });
    // A held Enter clicks once, as a held Space does: each click may start another thread.
    button.addEventListener('keydown', function(event) {
      if (event.key === 'Enter' && event.repeat) event.preventDefault();
    });
    return id;
  },

  kringelei_page_focus__deps: ['$Kringelei'],
  kringelei_page_focus: function(element) {
    var target = Kringelei.elements[element];
    target.focus({preventScroll: true});
    // A form not shown yet lays out none of its elements, and none can take the focus: it
    // goes to the one asked last as the form shows.
    var form = target.closest('.kringelei-form');
    if (form && form.hidden) form.kringeleiFocus = target;
  },

  kringelei_page_focused__deps: ['$Kringelei'],
  kringelei_page_focused: function(element) {
    return document.activeElement === Kringelei.elements[element] ? 1 : 0;
  },

  kringelei_page_set_role__deps: ['$Kringelei'],
  kringelei_page_set_role: function(element, role) {
    Kringelei.elements[element].setAttribute('role', UTF8ToString(role));
  },

  kringelei_page_set_label__deps: ['$Kringelei'],
  kringelei_page_set_label: function(element, name) {
    var text = UTF8ToString(name);
    var target = Kringelei.elements[element];
    if (text) target.setAttribute('aria-label', text); else target.removeAttribute('aria-label');
  },

  kringelei_page_set_description__deps: ['$Kringelei'],
  kringelei_page_set_description: function(element, description) {
    var text = UTF8ToString(description);
    var target = Kringelei.elements[element];
    if (text) target.setAttribute('aria-description', text);
    else target.removeAttribute('aria-description');
  },

  kringelei_page_add_controls__deps: ['$Kringelei'],
  kringelei_page_add_controls: function(element, other) {
    var target = Kringelei.elements[element];
    var ids = (target.getAttribute('aria-controls') || '').split(' ').filter(Boolean);
    ids.push(Kringelei.elements[other].id);
    target.setAttribute('aria-controls', ids.join(' '));
  },

  // How many threads the page runs now, each on a Web Worker of its own.
  kringelei_page_running_threads__deps: ['$PThread'],
  kringelei_page_running_threads: function() {
    return PThread.runningWorkers.length;
  },

  // Says `message` beside the program's window, outside it, once: a later call leaves the
  // first notice as it is. Assistive tools say it as it comes.
  kringelei_page_notice: function(message) {
    if (document.querySelector('.kringelei-refusal')) return;
    var notice = document.createElement('p');
    notice.className = 'kringelei-refusal';
    notice.setAttribute('role', 'alert');
    notice.style.cssText = 'box-sizing: border-box; margin: 8px 0; padding: 6px 8px;' +
      ' color: #000; background: #fff8d0; border: 1px solid #c8b040;' +
      ' font: 13px "DejaVu Sans", "Liberation Sans", Arial, sans-serif;';
    // As wide as the program's window, below it.
    var form = document.querySelector('.kringelei-form');
    notice.style.maxWidth = (form ? form.offsetWidth : 540) + 'px';
    notice.textContent = UTF8ToString(message);
    (document.getElementById('kringelei') || document.body).appendChild(notice);
  },

  kringelei_page_set_id__deps: ['$Kringelei'],
  kringelei_page_set_id: function(element, name) {
    // The program's name for the control; the element's id stays the layer's, unique on
    // the page however many forms it holds.
    Kringelei.elements[element].dataset.name = UTF8ToString(name);
  }
});
