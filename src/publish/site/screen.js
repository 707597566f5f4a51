// The viewer on a published page. The page as written shows the viewer's screen of it; this script
// starts the viewer itself there (viewer.js: the viewer's own code, built for the browser) on the
// subject's bytes (subject.js), taking over from the page the reader opened. From then on the
// viewer decides everything: this script only hands it the reader's keys and paints what it shows,
// with the words, links and titles it makes for each page it shows (the same the pages were written
// with). Without WebAssembly, or when a script is blocked, the page stays as written and its links
// still lead everywhere; the live region says so once.
//
// The keys go to the viewer only while the page itself or the screen has the focus: a focused link,
// button or dialog does its own job.
//
// Around the viewer, the page's own ways: the switch between the screen and its text (remembered from
// page to page), the keys as buttons, and their help.
(function () {
  'use strict';

  var root = document.documentElement;
  var region = document.getElementById('screen');
  var data = JSON.parse(region.getAttribute('data-screen'));
  var subject = window.quorinSubject;
  var CONTENTS = 'contents.html';
  var HELP_KEY = 'F9';  // a key no subject can offer as a choice: the keys help

  // --- What is read aloud: notices, prompts and pages, as they come -------------------------------

  var said = document.createElement('p');
  said.className = 'said';
  said.setAttribute('role', 'status');
  region.parentNode.insertBefore(said, region.nextSibling);

  function say(text) { said.textContent = text; }

  // --- The screen or its text: the reader's choice, else the window's width (screen.css) ----------

  var VIEW_KEY = 'quorin-view';
  var narrow = window.matchMedia('(max-width: 40em)');
  var viewSwitch = document.createElement('button');
  viewSwitch.type = 'button';
  viewSwitch.className = 'view';
  function shownAs() { return root.getAttribute('data-view') || (narrow.matches ? 'text' : 'screen'); }
  function labelSwitch() { viewSwitch.textContent = shownAs() === 'text' ? 'Show as screen' : 'Show as text'; }
  var chosen = null;
  try { chosen = window.localStorage.getItem(VIEW_KEY); } catch (e) { /* no storage: the width decides */ }
  if (chosen === 'text' || chosen === 'screen') root.setAttribute('data-view', chosen);
  viewSwitch.addEventListener('click', function () {
    var next = shownAs() === 'text' ? 'screen' : 'text';
    root.setAttribute('data-view', next);
    try { window.localStorage.setItem(VIEW_KEY, next); } catch (e) { /* this page alone, then */ }
    labelSwitch();
  });
  narrow.addEventListener('change', labelSwitch);
  labelSwitch();
  document.querySelector('h1').after(viewSwitch);

  // --- Blinking: twice a second while a reader is busy, then still; never under reduced motion ----

  var BLINK_MS = 500;
  var BLINK_FOR_MS = 10000;
  var still = window.matchMedia('(prefers-reduced-motion: reduce)');
  var blinkTimer = 0;
  var blinkUntil = 0;

  function pre() { return region.querySelector(':scope > pre'); }

  function blink() {
    if (still.matches || Date.now() >= blinkUntil) {
      pre().classList.remove('off');
      blinkTimer = 0;
      return;
    }
    pre().classList.toggle('off');
    blinkTimer = setTimeout(blink, BLINK_MS);
  }

  // Shown steady now, blinking again from here when anything on the screen blinks.
  function wake() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    pre().classList.remove('off');
    if (still.matches || !pre().querySelector('.cursor, .k')) return;
    blinkUntil = Date.now() + BLINK_FOR_MS;
    blinkTimer = setTimeout(blink, BLINK_MS);
  }

  still.addEventListener('change', wake);

  // --- The viewer ---------------------------------------------------------------------------------

  var viewer = null;     // the module, once it runs
  var ended = false;     // the viewer has stopped (F10 leaves for the contents, or a fault, a halt)
  var keyWaiter = null;  // resolves the viewer's wait for a key
  var presents = 0;
  var steps = 0;                     // the steps of the browser's history the viewer has made
  var shownPath = location.pathname;  // the address of the page the viewer shows

  function leave(url) {
    document.documentElement.setAttribute('data-state', 'leaving');
    location.href = url;
  }

  function wakeViewer() {
    var waiter = keyWaiter;
    keyWaiter = null;
    if (waiter) waiter();
  }

  // Hands the viewer a key of the reader's (a KeyboardEvent.key); true when the viewer took it.
  function give(key) {
    if (!viewer || ended || !call('_quorin_key', key)) return false;
    busy();
    return true;
  }

  // One of the module's calls with a text, while the viewer waits (so not through ccall, which would
  // take the waiting run's promise for its own).
  function call(name, text) {
    var size = viewer.lengthBytesUTF8(text) + 1;
    var at = viewer._malloc(size);
    viewer.stringToUTF8(text, at, size);
    try { return viewer[name](at); } finally { viewer._free(at); }
  }

  // data-state tells a reader of the document (a test, an extension) whether the viewer has answered
  // every key given: "busy" until it waits for the next one again.
  function busy() {
    document.documentElement.setAttribute('data-state', 'busy');
    wakeViewer();
  }

  // The viewer shows a page it reached: the page's own parts follow, and the address with them.
  function showPage(page) {
    notice.textContent = '';
    region.setAttribute('aria-label', page.label);
    region.querySelector('.words').outerHTML = page.words;
    var menu = document.querySelector('nav.menu');
    if (menu) menu.outerHTML = page.menu;
    document.querySelector('h1').textContent = page.h1;
    document.title = page.title;
    // Each page the viewer shows after the one opened is a step of the browser's history, as a link
    // followed is. Some browsers refuse a page opened from a disk another address: it keeps its own.
    if (presents > 0) {
      try {
        history.pushState({ viewer: steps + 1 }, '', page.file);
        ++steps;
        shownPath = location.pathname;
      } catch (e) { /* stays as it was */ }
    }
  }

  // The viewer's screen is ready to be seen: before each wait for a key, and as it stops.
  function present() {
    var view = JSON.parse(viewer.UTF8ToString(viewer._quorin_view()));
    pre().innerHTML = view.grid;
    if (view.page) showPage(view.page);
    // The page as loaded is read as a page is; what comes after it, as it comes.
    if (presents++ > 0 && !view.last) say(view.page ? view.page.h1 : view.said);
    if (!view.page && !view.last) notice.textContent = view.said;
    // A page opened from a search's result shows where it matched.
    if (window.QuorinSearch) window.QuorinSearch.mark(region);
    region.setAttribute('data-answering', view.answering ? 'yes' : 'no');
    // The viewer's last screen: the page is settled once the run's end is known (stopped).
    if (!view.last) document.documentElement.setAttribute('data-state', 'ready');
    wake();
  }

  // A short tone, as the PC's speaker gave, each after the one before it; nothing where the browser
  // has no sound for the page.
  var TONE_SECONDS = 0.22;
  var audio = null;
  var toneFree = 0;  // when the tones queued so far have ended, on the audio clock
  function bell() {
    try {
      audio = audio || new (window.AudioContext || window.webkitAudioContext)();
      var tone = audio.createOscillator();
      var volume = audio.createGain();
      var at = Math.max(audio.currentTime, toneFree);
      tone.frequency.value = 800;
      volume.gain.value = 0.05;
      tone.connect(volume).connect(audio.destination);
      tone.start(at);
      tone.stop(at + TONE_SECONDS);
      toneFree = at + TONE_SECONDS;
    } catch (e) { /* no sound */ }
  }

  function bytesOf(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function stopped(how) {
    ended = true;
    if (how === 0) return leave(CONTENTS);  // F10: the reader has left the subject
    document.documentElement.setAttribute('data-state', 'ready');
    var why = viewer.UTF8ToString(viewer._quorin_stop());
    say(how === 2 ? 'The viewer stopped on a failure of its own (' + why + '); the links still lead to every page.'
                  : 'The viewer stopped: ' + why + '. The links still lead to every page.');
    if (keyBar) keyBar.replaceChildren();  // they would do nothing now
  }

  function start(module) {
    viewer = module;
    showKeys();
    var file = subject.bytes;
    var at = module._malloc(file.length || 1);
    module.HEAPU8.set(bytesOf(file), at);
    module.ccall('quorin_run', 'number', ['string', 'number', 'number', 'string', 'number'],
                 [subject.name, at, file.length, subject.index, data.opening ? 0 : data.page], { async: true })
      .then(stopped, function () { stopped(2); });
  }

  function unavailable() {
    say('The keys are off on this page: the browser did not start the viewer. The links still lead to every page.');
  }

  if (typeof WebAssembly !== 'object' || !window.QuorinViewer || !QuorinViewer.binary || !subject) {
    unavailable();
    return;
  }
  QuorinViewer({
    wasmBinary: bytesOf(QuorinViewer.binary),
    present: present,
    bell: bell,
    keyGiven: function () { return new Promise(function (resolve) { keyWaiter = resolve; }); }
  }).then(start, unavailable);

  // Back and Forward to a page the viewer showed, or to the page as opened: the viewer takes over from
  // that page anew. A step within the page (to the screen by the skip link) is no page of the viewer's.
  window.addEventListener('popstate', function (event) {
    var step = event.state && event.state.viewer;
    if (location.pathname !== shownPath || (step && step !== steps)) location.reload();
  });

  // --- Keys ---------------------------------------------------------------------------------------

  // The page itself or the screen: where the viewer's keys belong. The focus may stay a moment on a
  // button of the keys help once it is closed: that is the page too.
  function onScreen(target) {
    return target === document.body || target === document.documentElement || target === region || !target ||
      (!help.open && help.contains(target));
  }

  document.addEventListener('keydown', function (event) {
    // A key the page has already taken (the search's "/") is no key of the viewer's.
    if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
    if (event.key === HELP_KEY) {
      event.preventDefault();
      return help.open ? help.close() : openHelp();
    }
    if (!onScreen(event.target)) return;
    if (ended && event.key === 'F10') {
      event.preventDefault();
      return leave(CONTENTS);
    }
    // F1 to F10 are the viewer's, not the browser's help, find or reload.
    if (give(event.key)) event.preventDefault();
  });

  // A link that stands for a key (a choice where its row stands, the default page, F2, F3) is that key
  // while the page waits for its answer, so the viewer's history goes on; otherwise (a notice showing,
  // the viewer stopped) it is an ordinary link.
  document.addEventListener('click', function (event) {
    var link = event.target.closest && event.target.closest('a[data-key]');
    if (!link || !viewer || ended) return;
    if (!call('_quorin_choose', link.getAttribute('data-key'))) return;
    event.preventDefault();
    region.focus({ preventScroll: true });
    busy();
  });

  // --- On-screen keys and the keys help ------------------------------------------------------------

  // The keys as buttons: label, name, key, what it does.
  var KEYS = [
    ['Enter', 'Enter', 'Enter', 'the choice typed, or the page\u2019s own next page'],
    ['Esc', 'Esc', 'Escape', 'start the answer over; after a notice, go on'],
    ['F1', 'F1 previous page', 'F1', 'back through the last 50 pages seen'],
    ['F2', 'F2 previous menu', 'F2', 'the menu this page belongs to'],
    ['F3', 'F3 main menu', 'F3', 'page 1'],
    ['F4', 'F4 go to page', 'F4', 'type a page\u2019s number, then Enter'],
    ['F10', 'F10 quit', 'F10', 'leave for the list of all pages']
  ];

  function button(text, name, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    if (name !== text) b.setAttribute('aria-label', name);
    b.addEventListener('click', action);
    return b;
  }

  var help = document.createElement('dialog');
  help.setAttribute('aria-labelledby', 'keys-title');
  var helpTitle = document.createElement('h2');
  helpTitle.id = 'keys-title';
  helpTitle.textContent = 'Keys';
  var list = document.createElement('dl');
  function entry(keys, what) {
    var dt = document.createElement('dt');
    dt.textContent = keys;
    var dd = document.createElement('dd');
    dd.textContent = what;
    list.appendChild(dt);
    list.appendChild(dd);
  }
  var intro = document.createElement('p');
  intro.textContent = 'Tap a button at the foot of the screen, or press its key.';
  entry('A choice', 'tap it, or type its key and then Enter');
  KEYS.forEach(function (k) { entry(k[0], k[3]); });
  entry('Backspace, \u2190', 'rub out the last character typed');
  entry('Ctrl+K, /', 'the search (/ is typed on the screen while the screen has the focus)');
  entry('Show as text', 'the page\u2019s text in place of its screen, or the screen again; each page remembers');
  entry('Help, ' + HELP_KEY, 'open or close these keys');
  entry('Tab', 'the links and buttons; the keys act while the screen or the page has the focus');
  help.appendChild(helpTitle);
  help.appendChild(intro);
  help.appendChild(list);
  var close = document.createElement('div');
  close.className = 'close';
  close.appendChild(button('Close', 'Close', function () { help.close(); }));
  help.appendChild(close);
  document.body.appendChild(help);

  // Closed, the help gives the focus back to where it was, or to the screen: the viewer's keys go on
  // working, where a browser could leave the focus on the closed dialog's button.
  var returnTo = null;
  function openHelp() {
    returnTo = document.activeElement;
    help.showModal();
  }
  help.addEventListener('close', function () {
    var now = document.activeElement;
    if (now && now !== document.body && !help.contains(now)) return;  // the reader has moved on
    (returnTo && returnTo !== document.body ? returnTo : region).focus({ preventScroll: true });
  });

  // The keys for pointers and touch, once the viewer runs to take them, over a line that shows what
  // the viewer says (read aloud by the live region, so not again).
  var keyBar = document.querySelector('.keys');
  var notice = document.createElement('p');
  notice.className = 'notice';
  notice.setAttribute('aria-hidden', 'true');
  function showKeys() {
    if (!keyBar) return;
    keyBar.setAttribute('role', 'group');
    keyBar.setAttribute('aria-label', 'Keys');
    keyBar.appendChild(notice);
    KEYS.forEach(function (k) {
      keyBar.appendChild(button(k[0], k[1], function () {
        region.focus({ preventScroll: true });  // what is typed next goes to the screen
        give(k[2]);
      }));
    });
    keyBar.appendChild(button('Help', 'Keys help', openHelp));
  }
})();
