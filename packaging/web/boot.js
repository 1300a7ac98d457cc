// Starts a page of the site: the program it names (data-program) once the page is
// cross-origin isolated, which threads in the browser need; on the index page, its frames.
// A host that sends no such headers is helped by the site's service worker (sw.js), which
// adds them: the page then reloads once, by itself. Where neither can be had, the page says
// so in a notice to its visitor, never leaving a blank page.
(function () {
  'use strict';
  var script = document.currentScript;
  var program = script.getAttribute('data-program');
  // The separate script of the program's threads, where the build makes one.
  var threads = script.getAttribute('data-threads');
  var site = new URL('./', script.src).href;
  // How long the service worker may take to start before the visitor is told.
  var patience = 15000;
  var HEADERS = '"Cross-Origin-Opener-Policy: same-origin" and ' +
    '"Cross-Origin-Embedder-Policy: require-corp"';

  // The mark of a reload this script made for isolation, in the page's own entry of the
  // session history: it lasts through a reload and needs no storage, which a visitor may
  // have blocked.
  function reloadedForIsolation() {
    try {
      return !!(history.state && history.state.kringeleiReloaded);
    } catch (e) {
      return false;
    }
  }
  function markReloaded(marked) {
    try {
      var state = Object.assign({}, history.state || {});
      if (marked) state.kringeleiReloaded = true; else delete state.kringeleiReloaded;
      history.replaceState(state, '');
    } catch (e) {
      // Without the mark a second reload is not told from the first; the notice comes
      // after it all the same, as the page is not isolated then either.
    }
  }

  function paragraph(text) {
    var p = document.createElement('p');
    p.textContent = text;
    return p;
  }

  // One notice a page: what is missing and what the site's host can do, with the browser's
  // own words, if any, folded away under "Details".
  var notice = null;
  function explain(why, remedy, details) {
    if (notice) notice.remove();
    notice = document.createElement('div');
    notice.className = 'kringelei-notice';
    notice.setAttribute('role', 'alert');
    var heading = document.createElement('p');
    heading.className = 'kringelei-notice-title';
    heading.textContent = 'Kringelei cannot run here.';
    notice.appendChild(heading);
    notice.appendChild(paragraph(why));
    if (remedy) notice.appendChild(paragraph(remedy));
    if (details) {
      var fold = document.createElement('details');
      var summary = document.createElement('summary');
      summary.textContent = 'Details';
      fold.appendChild(summary);
      fold.appendChild(paragraph(String(details)));
      notice.appendChild(fold);
    }
    var frames = document.querySelector('.kringelei-programs');
    if (frames) frames.hidden = true;
    (document.querySelector('main') || document.body).appendChild(notice);
  }

  var THREADS = 'Kringelei gives each of its boxes a thread of its own, and a browser lets ' +
    'a page run threads only when the page is cross-origin isolated. ';
  var HOST = 'The host of this site can make it so: it sends the headers ' + HEADERS +
    ' with every file of the site, or it serves the site over HTTPS, where the site\'s ' +
    'service worker adds them itself.';

  function notIsolated(why, details, visitor) {
    explain(THREADS + why, (visitor ? visitor + ' ' : '') + HOST, details);
  }
  var NO_WORKER = 'In a normal window, with this site allowed to keep its data, the site can ' +
    'do it itself.';

  // The program's script, fetched once and run from memory: the Web Workers of its
  // threads start from the same copy (and from the copy of their own script, where the
  // build has one) instead of fetching it again, each of them.
  function load(code, names, ready, wasm) {
    var module = window.Module = {
      // The program's main waits until the processors are counted; it loads meanwhile.
      preRun: [function () {
        if (typeof addRunDependency !== 'function') return;
        addRunDependency('kringelei-processors');
        ready.then(function () { removeRunDependency('kringelei-processors'); });
      }],
      print: function (text) { console.log(text); },
      printErr: function (text) { console.error(text); },
      onAbort: function (what) {
        explain('The program stopped.', 'Reloading the page starts it again.', what);
      },
      locateFile: function (path) {
        return names[path] || new URL(path, site).href;
      }
    };
    if (code) module.mainScriptUrlOrBlob = code;
    if (wasm) {
      // The WebAssembly, asked for together with the script.
      module.instantiateWasm = function (imports, receive) {
        var bytes = function (answer) {
          if (!answer.ok) throw new Error(answer.url + ': ' + answer.status + ' ' + answer.statusText);
          return answer.arrayBuffer().then(function (code) {
            return WebAssembly.instantiate(code, imports);
          });
        };
        // Compiled as it comes where the browser can (and the host names its type).
        var made = typeof WebAssembly.instantiateStreaming !== 'function' ? wasm.then(bytes) :
          wasm.then(function (answer) {
            return WebAssembly.instantiateStreaming(answer.clone(), imports).catch(function () {
              return bytes(answer);
            });
          });
        made.then(function (result) {
          receive(result.instance, result.module);
        }, function (error) {
          explain('The program could not be loaded.', 'Reloading the page tries again.', error);
        });
        return {};
      };
    }
    var tag = document.createElement('script');
    tag.src = code ? URL.createObjectURL(code) : new URL(program, site).href;
    tag.onerror = function () {
      explain('The program could not be loaded.', 'Reloading the page tries again.');
    };
    document.body.appendChild(tag);
  }

  function fetchBlob(path) {
    return fetch(new URL(path, site).href).then(function (answer) {
      if (!answer.ok) throw new Error(path + ': ' + answer.status + ' ' + answer.statusText);
      return answer.blob();
    }).then(function (blob) {
      return new Blob([blob], {type: 'text/javascript'});
    });
  }

  // How many processors the page's threads get. navigator.hardwareConcurrency says how many
  // the machine has, which Firefox says also where the browser may use fewer (a taskset, a
  // container's share), while Chromium's count (its browsers have navigator.userAgentData)
  // follows the processors it may use. The program's threads wait and hand over according
  // to the count: with too many, they spin for answers on processors they do not have.
  // So, where the count may be the machine's, as many Web Workers spin for a moment at once,
  // each adding up the time it ran, that is the time between its looks at the clock that no
  // other thread took from it; the sum over the moment is the processors they had. Never
  // more than the browser says.
  var PROBE = 'postMessage(0); onmessage = function (e) {' +
    ' var from = e.data.from - performance.timeOrigin, to = e.data.to - performance.timeOrigin;' +
    ' var last = performance.now(), ran = 0, now;' +
    ' while (last < from) last = performance.now();' +
    ' while ((now = performance.now()) < to) { if (now - last < 0.5) ran += now - last; last = now; }' +
    ' postMessage(ran / (to - from)); };';
  // The moment, in milliseconds: long enough for the system to share out the processors
  // among more threads than it has (it gives each a few milliseconds in turn).
  var MOMENT = 25;
  function countProcessors() {
    var said = navigator.hardwareConcurrency || 1;
    var count = Math.min(said, 16);
    if (count < 2 || typeof Worker !== 'function' || navigator.userAgentData) {
      return Promise.resolve(said);
    }
    var code = URL.createObjectURL(new Blob([PROBE], {type: 'text/javascript'}));
    var workers = [];
    return new Promise(function (resolve) {
      var started = 0;
      var shares = [];
      var answer = function (e) {
        shares.push(e.data);
        if (shares.length < count) return;
        var sum = shares.reduce(function (a, b) { return a + b; }, 0);
        resolve(sum >= count - 0.5 ? said : Math.max(1, Math.round(sum)));
      };
      var ready = function () {
        this.onmessage = answer;
        if (++started < count) return;
        // Every worker runs: the moment begins for all at once.
        var from = performance.timeOrigin + performance.now() + 1;
        workers.forEach(function (worker) {
          worker.postMessage({from: from, to: from + MOMENT});
        });
      };
      for (var i = 0; i < count; ++i) {
        var worker = new Worker(code);
        workers.push(worker);
        worker.onmessage = ready;
        worker.onerror = function () { resolve(said); };
      }
      setTimeout(function () { resolve(said); }, 1000);
    }).then(function (processors) {
      workers.forEach(function (worker) { worker.terminate(); });
      URL.revokeObjectURL(code);
      return processors;
    });
  }

  // The count, once a visit: kept for the pages and reloads after the first where the
  // visitor lets the site keep data for the session (counting takes Firefox some 50 to
  // 100 ms, most of it for starting the workers).
  var COUNTED = 'kringelei-processors';
  function countedBefore() {
    var kept = null;
    try {
      kept = parseInt(sessionStorage.getItem(COUNTED), 10);
    } catch (e) {
      // No storage: counted again.
    }
    if (kept > 0) return Promise.resolve(kept);
    return countProcessors().then(function (count) {
      try {
        sessionStorage.setItem(COUNTED, String(count));
      } catch (e) {
        // Counted again next time.
      }
      return count;
    });
  }

  function startProgram() {
    // Everything the program needs is asked for at once: its script (and its threads'),
    // its WebAssembly, the captions' fonts.
    var parts = [fetchBlob(program)];
    if (threads) parts.push(fetchBlob(threads));
    var wasm = fetch(new URL(program.replace(/\.js$/, '.wasm'), site).href,
                     {credentials: 'same-origin'});
    wasm.catch(function () {});
    if (document.fonts && document.fonts.load) {
      ['11px "Kringelei Caption"', 'bold 11px "Kringelei Title"'].forEach(function (font) {
        document.fonts.load(font).catch(function () {});
      });
    }
    var processors = countedBefore().then(function (count) {
      if (count < navigator.hardwareConcurrency) {
        // What the program reads for the processors its threads share.
        Object.defineProperty(navigator, 'hardwareConcurrency', {value: count, configurable: true});
      }
    }, function () {});
    Promise.all(parts).then(function (blobs) {
      var names = {};
      if (threads) names[threads] = URL.createObjectURL(blobs[1]);
      load(blobs[0], names, processors, wasm);
    }, function () {
      // Fetched as a script, as any browser can.
      load(null, {}, processors, null);
    });
  }

  function start() {
    if (reloadedForIsolation()) markReloaded(false);
    if (typeof SharedArrayBuffer === 'undefined' || typeof WebAssembly !== 'object' ||
        typeof Atomics !== 'object') {
      explain('This browser has no shared memory for threads of WebAssembly, which ' +
        'Kringelei gives each of its boxes.', 'A current Chromium, Firefox or Safari has it.');
      return;
    }
    if (program) {
      startProgram();
      return;
    }
    // The index page: its frames, once it is isolated, so that each frame is too, and the
    // line under each; the processors counted first, once for both (frames counting at the
    // same time would each find the other's workers on them).
    var frames = function () {
      document.querySelectorAll('.kringelei-program').forEach(function (program) {
        var frame = program.querySelector('iframe[data-src]');
        frame.src = frame.getAttribute('data-src');
        var line = program.querySelector('.kringelei-live');
        if (line) follow(frame, line);
      });
    };
    countedBefore().then(frames, frames);
  }

  // The line under a program on the index page: what its boxes do, live. Every step of a
  // box wipes it once, which the program counts; the time the page's main thread spends in
  // the program (serving its threads' hand-overs, putting the frames, the clicks) is timed
  // around the page's calls into it. Both programs share the one main thread.
  function follow(frame, line) {
    // Made here, on the index page only: a number format takes a while to make.
    var whole = new Intl.NumberFormat('en', {maximumFractionDigits: 0});
    var account = {busy: 0};
    var before = null;
    var timing = null;
    setInterval(function () {
      var win = frame.contentWindow;
      fit(frame);
      var wipes;
      try {
        // Not yet while the program loads, nor after it stopped.
        wipes = win._kringelei_wipes();
      } catch (e) {
        return;
      }
      if (timing !== win) {
        timing = win;
        ['_kringelei_serve', '_kringelei_frame', '_kringelei_button_clicked'].forEach(
          function (name) { time(win, name, account); });
        before = null;
      }
      var now = {at: performance.now(), steps: wipes, busy: account.busy};
      if (before) {
        var seconds = (now.at - before.at) / 1000;
        var steps = (now.steps - before.steps) / seconds;
        var share = 100 * (now.busy - before.busy) / (now.at - before.at);
        line.textContent = steps < 0.5 ? 'No box running.' :
          whole.format(steps) + ' steps a second in all boxes, taking ' +
          whole.format(Math.min(100, share)) + ' % of the page\'s main thread.';
      }
      before = now;
    }, 1000);
  }

  // A frame as tall as its page, never shorter than the window: what a program says below
  // its window (a Start it refused) shows below it on the index too, where the page scrolls
  // to it, instead of under the frame's edge.
  function fit(frame) {
    var page;
    try {
      page = frame.contentDocument.documentElement;
    } catch (e) {
      return;
    }
    if (page && page.scrollHeight > frame.clientHeight) {
      frame.style.height = page.scrollHeight + 'px';
    }
  }

  // Times each call of the function `name` of the frame's window into `account.busy`.
  function time(win, name, account) {
    var inner = win[name];
    if (typeof inner !== 'function') return;
    var timed = function () {
      var start = performance.now();
      try {
        return inner.apply(this, arguments);
      } finally {
        account.busy += performance.now() - start;
        // Emscripten's first call of an export puts the module's own function in its place.
        if (win[name] !== timed) {
          inner = win[name];
          win[name] = timed;
        }
      }
    };
    win[name] = timed;
  }

  function reload() {
    markReloaded(true);
    // A browser may keep this page as it is for going back, and show it again in place of
    // the one that came through the service worker (Chromium does, as the reload changes
    // the browsing context group): then it reloads again.
    window.addEventListener('pageshow', function (event) {
      if (event.persisted) setTimeout(function () { location.reload(); }, 0);
    });
    location.reload();
  }

  function isolate() {
    var container;
    try {
      container = window.isSecureContext ? navigator.serviceWorker : null;
    } catch (e) {
      // Browsers that block a site's storage may refuse the service worker outright.
      container = null;
    }
    if (!window.isSecureContext) {
      notIsolated('This page is not, and as it is not served over HTTPS, the site cannot ' +
        'make it so itself.');
      return;
    }
    if (!container) {
      notIsolated('This page is not, and this browser lets no service worker make it so ' +
        'here: service workers are off, as in a private window or where the site\'s data ' +
        'is blocked.', null, NO_WORKER);
      return;
    }
    if (reloadedForIsolation()) {
      // The page was reloaded to come through the service worker, and is still not isolated.
      markReloaded(false);
      notIsolated('This page is not, although the site\'s service worker served it.');
      return;
    }
    var waiting = setTimeout(function () {
      notIsolated('This page is not, and the site\'s service worker, which makes it so, ' +
        'has not started.');
    }, patience);
    container.register(new URL('sw.js', site).href, {scope: site}).then(function () {
      // A first visit: the worker is made and soon serves the site. A hard reload, which
      // passes the worker by: it serves the site already. Either way a plain reload comes
      // through it.
      return container.ready;
    }).then(function () {
      clearTimeout(waiting);
      reload();
    }, function (error) {
      clearTimeout(waiting);
      // The host lacks the worker, or it fails (a TypeError); or the browser refuses it, as
      // where the site's data is blocked (a SecurityError or NotSupportedError).
      var refused = !(error && error.name === 'TypeError');
      notIsolated('This page is not, and the site\'s service worker, which makes it so, ' +
        'could not start.', error, refused ? NO_WORKER : null);
    });
  }

  try {
    if (window.crossOriginIsolated) {
      start();
    } else {
      isolate();
    }
  } catch (error) {
    explain('The page could not start.', 'Reloading the page tries again.', error);
  }
})();
