// The viewer's keyboard on a published page. Every screen shown here was drawn by the viewer itself
// when the site was made: the page as it first appears (the page's own grid, read back from it), and
// as changes to it, each screen the viewer shows while it stays on the page (the page-number prompt,
// the notices, the bottom rows after a notice). The script keeps the viewer's rules for answering
// keys: the answer field, the choices, the 50-page history (carried from page to page in the
// address's fragment) and F1 to F4; F10 leaves the subject for its contents page.
//
// The keys go to the viewer only while the page itself or the screen has the focus: a focused link,
// button or dialog does its own job, and Space scrolls unless the page offers it as a choice.
(function () {
  'use strict';

  var region = document.getElementById('screen');
  var pre = region.querySelector('pre');
  var data = JSON.parse(region.getAttribute('data-screen'));
  var subject = window.quorinSubject || { dir: [], sets: [], one: 'page1.html' };
  var set = typeof data.set === 'number' ? subject.sets[data.set] : data.set;
  var HISTORY_SLOTS = 50;
  var CONTENTS = 'contents.html';

  // --- The cell grid -------------------------------------------------------------------------------

  // The attribute a cell's classes give: f<foreground> b<background>, k for blinking; none is 7.
  function attributeOf(element) {
    for (var e = element; e && e !== pre; e = e.parentElement) {
      var m = /(?:^| )f(\d+) b(\d+)( k)?/.exec(e.className);
      if (m) return (m[3] ? 128 : 0) + Number(m[2]) * 16 + Number(m[1]);
    }
    return 7;
  }

  // The page's first screen, read back from the grid it was written with.
  function readGrid() {
    var rows = [[]];
    var at = { row: 1, col: 1, visible: false };
    (function walk(node) {
      if (node.nodeType === 3) {
        var parent = node.parentElement;
        var attribute = attributeOf(parent);
        Array.from(node.data).forEach(function (glyph) {
          if (glyph === '\n') return rows.push([]);
          var row = rows[rows.length - 1];
          row.push({ g: glyph, a: attribute });
          if (parent.className === 'cursor') at = { row: rows.length, col: row.length, visible: true };
        });
      } else {
        for (var child = node.firstChild; child; child = child.nextSibling) walk(child);
      }
    })(pre);
    rows.forEach(function (row) { while (row.length < 80) row.push({ g: ' ', a: 7 }); });
    return { rows: rows, cursor: at };
  }

  var first = readGrid();
  var firstScreen = first.rows;
  var grid = null;
  var cursor = first.cursor;
  var answerAt = [cursor.row, cursor.col];  // the page's answer field: where its first screen waits

  // The page's menu, read from its list of choices: each key with the page it leads to (0 for none
  // of the subject's), and what Enter alone, F2 and F3 lead to (null where the page has none).
  function readMenu() {
    var menu = { choices: [], enter: null, F2: null, F3: null };
    Array.prototype.forEach.call(document.querySelectorAll('nav.menu li'), function (item) {
      var key = item.querySelector('kbd').textContent;
      var link = item.querySelector('a[href]');
      var target = (link && pageOf(link)) || 0;
      if (key === 'Enter') menu.enter = target;
      else if (key === 'F2' || key === 'F3') menu[key] = target;
      else menu.choices.push([key === 'Space' ? 32 : key.charCodeAt(0), target]);
    });
    return menu;
  }

  var menu = readMenu();

  // The page a link of the site leads to, or null for the others (the contents, the skip link).
  function pageOf(link) {
    var href = link.getAttribute('href');
    if (href === subject.one) return 1;
    var m = /^page(-?\d+)\.html$/.exec(href);
    return m ? Number(m[1]) : null;
  }

  function put(row, col, glyph, attribute) {
    grid[row - 1][col - 1] = { g: glyph, a: attribute };
  }

  // The page as first drawn, changed by the runs of one of the viewer's other screens of it.
  function showScreen(runs) {
    grid = firstScreen.map(function (row) { return row.slice(); });
    (runs || []).forEach(function (run) {
      var glyphs = Array.from(run[2]);
      for (var i = 0; i < glyphs.length; ++i)
        put(run[0], run[1] + i, glyphs[i], parseInt(run[3].substr(2 * i, 2), 16));
    });
  }

  function classesOf(attribute) {
    if (attribute === 7) return '';
    var classes = 'f' + (attribute & 15) + ' b' + ((attribute >> 4) & 7);
    return attribute & 128 ? classes + ' k' : classes;
  }

  function escaped(glyph) {
    return glyph === '&' ? '&amp;' : glyph === '<' ? '&lt;' : glyph === '>' ? '&gt;' : glyph;
  }

  // The same markup the site's pages are written with: a span per run of one attribute, each row
  // without the blanks in the screen's own colours that end it.
  function render() {
    var html = '';
    var open = '';
    grid.forEach(function (row, r) {
      var end = row.length;
      while (end > 0 && row[end - 1].g === ' ' && row[end - 1].a === 7) --end;
      if (cursor.visible && cursor.row === r + 1) end = Math.max(end, cursor.col);
      row.slice(0, end).forEach(function (cell, c) {
        var classes = classesOf(cell.a);
        if (classes !== open) {
          if (open) html += '</span>';
          if (classes) html += '<span class="' + classes + '">';
          open = classes;
        }
        var here = cursor.visible && cursor.row === r + 1 && cursor.col === c + 1;
        html += here ? '<span class="cursor">' + escaped(cell.g) + '</span>' : escaped(cell.g);
      });
      if (r < grid.length - 1) html += '\n';
    });
    if (open) html += '</span>';
    pre.innerHTML = html;
    wake();
  }

  // Text as read aloud: without runs of one sign (the answer field's dots) or extra blanks.
  function words(text) {
    return text.replace(/([^\w\s])\1{2,}/g, ' ').replace(/\s+/g, ' ').trim();
  }

  // The words of a row of the screen as shown now, for a notice read aloud.
  function rowWords(row) {
    return words(grid[row - 1].map(function (cell) { return cell.g; }).join(''));
  }

  // --- Blinking: twice a second while a reader is busy, then still; never under reduced motion ----

  var BLINK_MS = 500;
  var BLINK_FOR_MS = 10000;
  var still = window.matchMedia('(prefers-reduced-motion: reduce)');
  var blinkTimer = 0;
  var blinkUntil = 0;

  function blink() {
    if (still.matches || Date.now() >= blinkUntil) {
      pre.classList.remove('off');
      blinkTimer = 0;
      return;
    }
    pre.classList.toggle('off');
    blinkTimer = setTimeout(blink, BLINK_MS);
  }

  // Shown steady now, blinking again from here when anything on the screen blinks.
  function wake() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    pre.classList.remove('off');
    if (still.matches || !pre.querySelector('.cursor, .k')) return;
    blinkUntil = Date.now() + BLINK_FOR_MS;
    blinkTimer = setTimeout(blink, BLINK_MS);
  }

  still.addEventListener('change', wake);

  // --- The 50-page history, kept in the fragment: #h=POSITION.SLOT1,SLOT2,... ----------------------

  function readHistory() {
    var slots = [];
    for (var i = 0; i < HISTORY_SLOTS; ++i) slots.push(0);
    var match = /^#h=(\d+)\.(-?\d+(?:,-?\d+)*)?$/.exec(location.hash);
    if (match) {
      var position = Number(match[1]);
      var given = match[2] ? match[2].split(',').map(Number) : [];
      var valid = position >= 1 && position <= HISTORY_SLOTS && given.length <= HISTORY_SLOTS &&
        given.every(function (n) { return n >= -32768 && n <= 32767; });
      if (valid) {
        given.forEach(function (n, s) { slots[s] = n; });
        if (slots[position - 1] === data.page) return { slots: slots, position: position };
      }
    }
    // Opened directly: the opening came first (shown as page 1), then this page.
    slots[0] = 1;
    if (data.opening) return { slots: slots, position: 1 };
    slots[1] = data.page;
    return { slots: slots, position: 2 };
  }

  function historyFragment(ring) {
    var slots = ring.slots.slice();
    while (slots.length && slots[slots.length - 1] === 0) slots.pop();
    return '#h=' + ring.position + '.' + slots.join(',');
  }

  var ring = readHistory();

  function stepBack(position) { return position <= 1 ? HISTORY_SLOTS : position - 1; }

  function inDirectory(number) { return subject.dir.indexOf(number) >= 0; }

  function pageFile(number) { return number === 1 ? subject.one : 'page' + number + '.html'; }

  function leave(url) {
    document.documentElement.setAttribute('data-state', 'leaving');
    location.href = url;
  }

  // Showing a page records it in the history, as the viewer does, then opens its file.
  function goTo(number) {
    ring.position = ring.position >= HISTORY_SLOTS ? 1 : ring.position + 1;
    ring.slots[ring.position - 1] = number;
    var url = pageFile(number) + historyFragment(ring);
    if (location.pathname.split('/').pop() !== pageFile(number)) return leave(url);
    history.replaceState(null, '', url);
    arrive();
  }

  // --- The answer field ---------------------------------------------------------------------------

  var field = null;

  function drawDots() {
    for (var i = 0; i < field.width; ++i) put(field.row, field.col + i, '.', field.attribute);
    cursor = { row: field.row, col: field.col, visible: true };
  }

  function startField(at, width, numeric, ended) {
    field = { row: at[0], col: at[1], width: width, numeric: numeric, text: '', point: false, sign: false,
              attribute: grid[at[0] - 1][at[1] - 1].a, ended: ended };
    drawDots();
  }

  function accept(c) {
    put(field.row, field.col + field.text.length, String.fromCharCode(c), field.attribute);
    field.text += String.fromCharCode(c);
    cursor.col = field.col + field.text.length;
  }

  function erase() {
    var last = field.text.charAt(field.text.length - 1);
    if (last === '.') field.point = false;
    else if (last === '+' || last === '-') field.sign = false;
    field.text = field.text.slice(0, -1);
    put(field.row, field.col + field.text.length, '.', field.attribute);
    cursor.col = field.col + field.text.length;
  }

  // Blanks over the dots left, the cursor hidden after the field, then the caller's next step with the
  // text and the code of the key that ended it (0 Enter, 1-10 F1-F10, 11 up, 12 down).
  function finish(code) {
    for (var i = field.text.length; i < field.width; ++i) put(field.row, field.col + i, ' ', field.attribute);
    cursor = { row: field.row, col: field.col + field.width, visible: false };
    var done = field;
    field = null;
    done.ended(done.text, code);
  }

  function fieldKey(key) {
    var count = field.text.length;
    if (key.scan !== undefined) {
      var s = key.scan;
      if (s === 75 && count > 0) return erase();
      if (count !== 0) return;
      if (s >= 59 && s <= 68) return finish(s - 58);
      if (s === 72) return finish(11);
      if (s === 80) return finish(12);
      return;
    }
    var c = key.code;
    if (count < field.width) {
      if (!field.numeric && c >= 32 && c <= 126) return accept(c);
      if (field.numeric && c >= 48 && c <= 57) return accept(c);
      if (c === 46 && !field.point) { field.point = true; return accept(c); }
      if ((c === 43 || c === 45) && !field.sign && count === 0) { field.sign = true; return accept(c); }
    }
    if (c === 8 && count > 0) return erase();
    if (c === 27) { field.text = ''; field.point = false; field.sign = false; return drawDots(); }
    if (c === 13) return finish(0);
  }

  // --- The response loop --------------------------------------------------------------------------

  var mode = 'ended';  // 'field' (a field takes the keys), 'notice' (only Esc), 'ended'
  var state = null;    // the set's state of the bottom rows

  function newPass() {
    showScreen(set.states[state].runs);
    mode = 'field';
    startField(answerAt, 1, false, responded);
  }

  function showNotice() {
    cursor.visible = false;
    mode = 'notice';
    say(rowWords(25));
  }

  function notice(runs, typed) {
    if (!runs) return newPass();
    showScreen(runs);
    if (typed && set.keep)
      for (var i = 0; i < typed.length; ++i)
        put(answerAt[0], answerAt[1] + i, typed.charAt(i), grid[answerAt[0] - 1][answerAt[1] - 1].a);
    showNotice();
  }

  function noticeOfPage(number) {
    var text = number > 0 ? ' ' + number : String(number);
    var template = set.notices.page[text.length];
    if (!template) return newPass();
    showScreen(template.runs);
    var attribute = grid[template.at[0] - 1][template.at[1] - 1].a;
    for (var i = 0; i < text.length; ++i) put(template.at[0], template.at[1] + i, text.charAt(i), attribute);
    showNotice();
  }

  function toTarget(number, typed) {
    if (number) goTo(number);
    else notice(set.notices.dest, typed);
  }

  function halt(key) {
    var drawn = data.halt[state];
    showScreen((typeof drawn === 'string' ? data.halt[drawn] : drawn)[key]);
    cursor.visible = false;
    mode = 'ended';
  }

  function previousPage() {
    var start = ring.position;
    for (var tried = 0; tried < HISTORY_SLOTS; ++tried) {
      ring.position = stepBack(ring.position);
      var page = ring.slots[ring.position - 1];
      if (page === 0 || !inDirectory(page)) continue;
      ring.position = stepBack(ring.position);  // goTo advances it again, onto the slot just found
      return goTo(page);
    }
    ring.position = start;
    newPass();
  }


  // The number a typed text spells: sign, digits and at most one point, halves away from zero.
  function numberFrom(text) {
    var whole = 0, fraction = 0, scale = 1, negative = false, afterPoint = false;
    for (var i = 0; i < text.length; ++i) {
      var ch = text.charAt(i);
      if (ch === '-') negative = true;
      else if (ch === '.') afterPoint = true;
      else if (ch >= '0' && ch <= '9') {
        if (afterPoint) { scale /= 10; fraction += (ch.charCodeAt(0) - 48) * scale; }
        else whole = whole * 10 + (ch.charCodeAt(0) - 48);
      }
    }
    var value = whole + fraction;
    var rounded = Math.floor(value);
    if (value - rounded >= 0.5) rounded += 1;
    return negative ? -rounded : rounded;
  }

  function askPageNumber() {
    state = set.states[state].ask;
    showScreen(set.states[state].runs);
    startField(set.ask, 4, true, function (text) {
      var number = numberFrom(text);
      if (number === 0) { state = set.states[state].cleared; return newPass(); }
      if (inDirectory(number)) return goTo(number);
      noticeOfPage(number);
    });
    // What the prompt drew, "PAGE:" and its dots, not the rest of its row.
    say(words(set.states[state].runs.map(function (run) { return run[2]; }).join(' ').replace(/\./g, ' ')));
  }

  function responded(text, code) {
    if (code === 1) return previousPage();
    if (code === 2) return menu.F2 ? goTo(menu.F2) : halt('2');
    if (code === 3) return menu.F3 ? goTo(menu.F3) : halt('3');
    if (code === 4) return askPageNumber();
    if (code === 10) return leave(CONTENTS);
    if (code !== 0) return newPass();  // F5 to F9, the cursor keys
    if (text === '') return menu.enter !== null ? toTarget(menu.enter, '') : notice(set.notices.invalid, '');
    for (var i = 0; i < menu.choices.length; ++i)
      if (menu.choices[i][0] === text.charCodeAt(0)) return toTarget(menu.choices[i][1], text);
    notice(set.notices.invalid, text);
  }

  function press(key) {
    if (mode === 'field') fieldKey(key);
    else if (mode === 'notice' && key.code === 27) { say(''); state = set.after; newPass(); }
    else if (mode === 'ended' && key.scan === 68) return leave(CONTENTS);
    if (document.documentElement.getAttribute('data-state') !== 'leaving') render();
  }

  // --- What is read aloud: notices and prompts, as they come --------------------------------------

  var said = document.createElement('p');
  said.className = 'said';
  said.setAttribute('role', 'status');
  region.parentNode.insertBefore(said, region.nextSibling);

  function say(text) { said.textContent = text; }

  // --- Keys ---------------------------------------------------------------------------------------

  var SCAN = { ArrowLeft: 75, ArrowUp: 72, ArrowDown: 80 };
  var CODE = { Enter: 13, Escape: 27, Backspace: 8 };
  var HELP_KEY = 'F9';  // a key no subject can offer as a choice, and one the viewer leaves alone

  function offersSpace() {
    return menu.choices.some(function (choice) { return choice[0] === 32; });
  }

  function keyOf(event) {
    var fn = /^F([1-9]|10)$/.exec(event.key);
    if (fn) return { scan: 58 + Number(fn[1]) };
    if (SCAN[event.key]) return { scan: SCAN[event.key] };
    if (CODE[event.key]) return { code: CODE[event.key] };
    if (event.key === ' ' && !offersSpace()) return null;
    if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return { code: event.key.charCodeAt(0) };
    return null;  // Tab, other keys and characters the field never takes stay the browser's
  }

  // The page itself or the screen: where the viewer's keys belong. The focus may stay a moment on a
  // button of the keys help once it is closed: that is the page too.
  function onScreen(target) {
    return target === document.body || target === document.documentElement || target === region || !target ||
      (!help.open && help.contains(target));
  }

  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
    if (event.key === HELP_KEY) {
      event.preventDefault();
      return help.open ? help.close() : openHelp();
    }
    if (!onScreen(event.target)) return;
    var key = keyOf(event);
    if (!key) return;
    event.preventDefault();  // F1 to F10 are the viewer's, not the browser's help, find or reload
    press(key);
  });

  // A link to a page of the subject keeps the history, as the viewer's own ways there do.
  document.addEventListener('click', function (event) {
    var link = event.target.closest && event.target.closest('a[href]');
    var number = link && pageOf(link);
    if (!number || mode === 'ended' || !inDirectory(number)) return;
    event.preventDefault();
    goTo(number);
  });

  // --- On-screen keys and the keys help ------------------------------------------------------------

  var KEYS = [
    ['Enter', 'Enter', { code: 13 }, 'the choice typed, or the page\u2019s default page'],
    ['Esc', 'Esc', { code: 27 }, 'start the answer over; after a notice, go on'],
    ['F1', 'F1 previous page', { scan: 59 }, 'back through the last 50 pages seen'],
    ['F2', 'F2 previous menu', { scan: 60 }, 'the menu this page belongs to'],
    ['F3', 'F3 main menu', { scan: 61 }, 'page 1'],
    ['F4', 'F4 go to page', { scan: 62 }, 'type a page number, then Enter'],
    ['F10', 'F10 quit', { scan: 68 }, 'leave for the list of all pages']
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
  entry('a key, then Enter', 'the choice of that key (the page\u2019s menu lists them)');
  KEYS.forEach(function (k) { entry(k[0], k[3]); });
  entry('Backspace, \u2190', 'rub out the last character typed');
  entry(HELP_KEY, 'open or close these keys');
  entry('Tab', 'the links and buttons; the keys above act while the screen or the page has the focus');
  help.appendChild(helpTitle);
  help.appendChild(list);
  help.appendChild(button('Close', 'Close', function () { help.close(); }));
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

  var keys = document.querySelector('.keys');
  if (keys && !data.stopped) {
    keys.setAttribute('role', 'group');
    keys.setAttribute('aria-label', 'Keys');
    KEYS.forEach(function (k) {
      keys.appendChild(button(k[0], k[1], function () {
        region.focus({ preventScroll: true });  // what is typed next goes to the screen
        press(k[2]);
      }));
    });
    keys.appendChild(button('Keys help', 'Keys help', openHelp));
  }

  // data-state tells a reader of the document (a test, an extension) that the page answers keys.
  function arrive() {
    if (data.stopped) {
      mode = 'ended';
      wake();
    } else {
      state = set.start;
      newPass();
      render();
    }
    document.documentElement.setAttribute('data-state', 'ready');
  }

  grid = firstScreen.map(function (row) { return row.slice(); });
  arrive();
})();
