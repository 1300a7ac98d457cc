// Starts a page of the site: the program it names (data-program) once the page is
// cross-origin isolated, which threads in the browser need. A server that sends no such
// headers is helped by the site's service worker (sw.js), which adds them: the page then
// reloads once. Where neither can be had, the page says so instead of showing its buttons.
(function () {
  'use strict';
  var script = document.currentScript;
  var program = script.getAttribute('data-program');
  var reloaded = 'kringelei-reloaded-for-isolation';

  function explain(why) {
    var notice = document.createElement('div');
    notice.className = 'kringelei-notice';
    notice.setAttribute('role', 'alert');
    var heading = document.createElement('p');
    heading.textContent = 'Kringelei cannot run on this page.';
    var text = document.createElement('p');
    text.textContent = why;
    var fix = document.createElement('p');
    fix.textContent = 'Kringelei gives every box a thread of its own. A browser lets a page ' +
      'run threads only when the page is cross-origin isolated: its server must send the ' +
      'headers "Cross-Origin-Opener-Policy: same-origin" and ' +
      '"Cross-Origin-Embedder-Policy: require-corp". Open the page from such a server ' +
      '(scripts/run.sh web starts one), or from one reached over HTTPS or on this ' +
      'computer, where the site adds the headers itself, in a current browser.';
    notice.appendChild(heading);
    notice.appendChild(text);
    notice.appendChild(fix);
    document.body.appendChild(notice);
  }

  function start() {
    sessionStorage.removeItem(reloaded);
    if (typeof SharedArrayBuffer === 'undefined' || typeof WebAssembly !== 'object') {
      explain('This browser has no shared memory for WebAssembly threads.');
      return;
    }
    if (!program) return;  // a page of frames: each frame starts its own
    window.Module = {
      print: function (text) { console.log(text); },
      printErr: function (text) { console.error(text); },
      onAbort: function (what) { explain('The program stopped: ' + what); }
    };
    var code = document.createElement('script');
    code.src = program;
    document.body.appendChild(code);
  }

  if (window.crossOriginIsolated) {
    start();
    return;
  }
  var worker = navigator.serviceWorker;
  if (!window.isSecureContext || !worker) {
    explain('The page is not cross-origin isolated, and this browser lets no service ' +
      'worker make it so here' + (window.isSecureContext ? '.' : ' (the page is not served over HTTPS).'));
    return;
  }
  if (worker.controller && sessionStorage.getItem(reloaded)) {
    // The service worker serves the page already and isolation still did not come.
    sessionStorage.removeItem(reloaded);
    explain('The page is not cross-origin isolated, although the site\'s service worker ' +
      'served it.');
    return;
  }
  var ready = function () {
    sessionStorage.setItem(reloaded, '1');
    location.reload();
  };
  worker.register(new URL('sw.js', script.src), {scope: new URL('./', script.src).href}).then(function (registration) {
    if (worker.controller) {
      ready();
      return;
    }
    worker.addEventListener('controllerchange', ready, {once: true});
  }, function (error) {
    explain('The page is not cross-origin isolated, and the site\'s service worker could ' +
      'not start: ' + error.message);
  });
})();
