// The page's side of the browser layer's probe (probe.cpp), which reads the layer's
// elements by the numbers the layer gives them (their ids are "kringelei-<number>").

mergeInto(LibraryManager.library, {
  // Text of the element into `buffer`; its length in bytes. What 0: the program's name for
  // it; 1, a form's title bar; 2, its text; 3, its accessible name; 4, its description.
  probe_page_text: function(element, what, buffer, size) {
    var target = document.getElementById('kringelei-' + element);
    var text = '';
    if (what == 0) {
        text = target.dataset.name || '';
    } else if (what == 1) {
        text = target.querySelector('.kringelei-title').textContent;
    } else if (what == 2) {
        text = target.textContent;
    } else if (what == 3) {
        // Where no label is given, a button is read by its text.
        text = target.getAttribute('aria-label') ||
               (target.tagName == 'BUTTON' ? target.textContent : '');
    } else if (what == 4) {
        text = target.getAttribute('aria-description') || '';
    }
    stringToUTF8(text, buffer, size);
    return lengthBytesUTF8(text);
  },

  // Four numbers of the element into `out`: what 0, the form's outer top-left corner in the
  // page; 1, its client area's size, scroll bars included; 2, the controls' extent (the client
  // area's least size); 3, where the controls' area lies in the client area; 4, the part of
  // the client area inside its scroll bars; 5, the scroll bars shown (1 or 0, horizontal then
  // vertical); 6, a control's place in the controls' area.
  probe_page_measure: function(element, what, out) {
    var target = document.getElementById('kringelei-' + element);
    // A form not shown yet is not laid out: it is measured laid out unseen.
    var form = target.closest('.kringelei-form');
    var unseen = form.hidden;
    if (unseen) {
      form.style.visibility = 'hidden';
      form.hidden = false;
    }
    var client = target.classList.contains('kringelei-form')
                     ? target.querySelector('.kringelei-client')
                     : target.closest('.kringelei-client');
    var values = [0, 0, 0, 0];
    var rect = target.getBoundingClientRect();
    if (what == 0) {
        values = [rect.left + scrollX, rect.top + scrollY, 0, 0];
    } else if (what == 1) {
        values = [client.offsetWidth, client.offsetHeight, 0, 0];
    } else if (what == 2) {
        var style = getComputedStyle(client);
        values = [parseFloat(style.minWidth), parseFloat(style.minHeight), 0, 0];
    } else if (what == 3) {
        values = [-client.scrollLeft, -client.scrollTop, 0, 0];
    } else if (what == 4) {
        values = [client.clientWidth, client.clientHeight, 0, 0];
    } else if (what == 5) {
        values = [client.offsetHeight > client.clientHeight ? 1 : 0,
                  client.offsetWidth > client.clientWidth ? 1 : 0, 0, 0];
    } else if (what == 6) {
        var area = client.getBoundingClientRect();
        values = [rect.left - area.left + client.scrollLeft, rect.top - area.top + client.scrollTop,
                  rect.width, rect.height];
    }
    for (var i = 0; i < 4; ++i) HEAP32[(out >> 2) + i] = Math.round(values[i]);
    if (unseen) {
      form.hidden = true;
      form.style.visibility = '';
    }
  },

  // What shows at `x`, `y` of the element, as 0xRRGGBB; -1 where nothing paints. The page gives
  // no pixels of what it shows: what shows at a point is the topmost element there that
  // paints it, a canvas where its picture has a pixel, else an element's background. (A
  // button's caption is not looked at.)
  probe_page_on_screen: function(element, x, y) {
    var target = document.getElementById('kringelei-' + element);
    var rect = target.getBoundingClientRect();
    if (rect.left + x < 0 || rect.top + y < 0 || rect.left + x >= innerWidth ||
        rect.top + y >= innerHeight) {
        target.scrollIntoView({block: 'nearest', inline: 'nearest'});
        rect = target.getBoundingClientRect();
    }
    // The pixel's top-left corner: Chromium's hit test rounds a point to whole pixels.
    var px = rect.left + x;
    var py = rect.top + y;
    var stack = document.elementsFromPoint(px, py);
    for (var i = 0; i < stack.length; ++i) {
        var shown = stack[i];
        if (shown.tagName == 'CANVAS') {
            var area = shown.getBoundingClientRect();
            var cx = Math.floor((px - area.left) * shown.width / area.width);
            var cy = Math.floor((py - area.top) * shown.height / area.height);
            var pixel = shown.getContext('2d').getImageData(cx, cy, 1, 1).data;
            if (pixel[3] == 255) return (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
            continue;
        }
        var colour = getComputedStyle(shown).backgroundColor.match(
            /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/);
        if (colour && (colour[4] === undefined || parseFloat(colour[4]) > 0)) {
            return (parseInt(colour[1]) << 16) | (parseInt(colour[2]) << 8) | parseInt(colour[3]);
        }
    }
    return -1;
  },

  probe_page_shown: function(element) {
    return document.getElementById('kringelei-' + element).hidden ? 0 : 1;
  },

  // The number of the element that has the keyboard focus; 0 if none of the layer's has it.
  probe_page_has_focus: function() {
    return document.hasFocus() ? 1 : 0;
  },

  probe_page_focused: function() {
    var focused = document.activeElement;
    if (!focused || !focused.id || focused.id.indexOf('kringelei-') != 0) return 0;
    return parseInt(focused.id.substring(10)) || 0;
  },

  // The page's window loses the focus and gets it back, as when the user goes to another tab
  // and back.
  probe_page_reactivate: function() {
    window.dispatchEvent(new FocusEvent('blur'));
    window.dispatchEvent(new FocusEvent('focus'));
  },

  probe_page_scroll_to_the_end: function(element) {
    var client = document.getElementById('kringelei-' + element).querySelector('.kringelei-client');
    client.scrollLeft = client.scrollWidth;
    client.scrollTop = client.scrollHeight;
  },

  // The element's middle in the viewport, brought into it first, into `out`.
  probe_page_middle: function(element, out) {
    var target = document.getElementById('kringelei-' + element);
    target.scrollIntoView({block: 'nearest', inline: 'nearest'});
    var rect = target.getBoundingClientRect();
    HEAP32[out >> 2] = Math.round(rect.left + rect.width / 2);
    HEAP32[(out >> 2) + 1] = Math.round(rect.top + rect.height / 2);
  },

  // Asks the page's driver for input (`what`, JSON): it takes the asks from kringeleiAsks and
  // puts its answer for each into kringeleiAnswered, an empty text once done, else what went
  // wrong. Returns the ask's number.
  probe_page_ask: function(what) {
    if (!window.kringeleiAsks) {
        window.kringeleiAsks = [];
        window.kringeleiAnswered = {};
        window.kringeleiAskCount = 0;
    }
    var id = ++window.kringeleiAskCount;
    window.kringeleiAsks.push({id: id, what: JSON.parse(UTF8ToString(what))});
    return id;
  },

  // The driver's answer to ask `id` into `buffer`; -1 while there is none.
  probe_page_answer: function(id, buffer, size) {
    var answer = window.kringeleiAnswered && window.kringeleiAnswered[id];
    if (answer === undefined) return -1;
    delete window.kringeleiAnswered[id];
    stringToUTF8(answer, buffer, size);
    return lengthBytesUTF8(answer);
  },

  // Counts the page's frames (requestAnimationFrame) from now on, keeping their times.
  probe_page_count_frames: function() {
    window.kringeleiFrameTimes = [];
    var count = function(time) {
        window.kringeleiFrameTimes.push(time);
        if (window.kringeleiFrameTimes.length < 61) requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  },

  // The shortest time between two of the frames counted, in milliseconds: a frame the
  // browser drops on a busy machine makes a gap of two refreshes, never one shorter than
  // one. 0 until 61 have come.
  probe_page_frame_interval: function() {
    var times = window.kringeleiFrameTimes || [];
    if (times.length < 61) return 0;
    var shortest = Infinity;
    for (var i = 1; i < times.length; ++i) {
      var gap = times[i] - times[i - 1];
      // Two frames of one refresh, if a browser ever gives them, say nothing of its length.
      if (gap >= 1) shortest = Math.min(shortest, gap);
    }
    return shortest < Infinity ? shortest : 0;
  }
});
