// The viewer's keyboard on a published page. Every screen shown here was drawn by the viewer itself
// when the site was made: the page as it first appears, and as changes to it, each screen the viewer
// shows while it stays on the page (the page-number prompt, the notices, the bottom rows after a
// notice). The script keeps the viewer's rules for answering keys: the answer field, the choices,
// the 50-page history (carried from page to page in the address's fragment) and F1 to F4.
(function () {
  'use strict';

  var data = JSON.parse(document.getElementById('page-data').textContent);
  var pre = document.querySelector('pre.screen');
  var HISTORY_SLOTS = 50;

  // --- The cell grid -------------------------------------------------------------------------------

  function parseScreen(rows, attrs) {
    return rows.map(function (glyphs, r) {
      return Array.from(glyphs).map(function (glyph, c) {
        return { g: glyph, a: parseInt(attrs[r].substr(2 * c, 2), 16) };
      });
    });
  }

  var firstScreen = parseScreen(data.rows, data.attrs);
  var grid = null;
  var cursor = { row: 1, col: 1, visible: false };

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

  // The same markup the site's pages are written with: a span per run of one attribute.
  function render() {
    var html = '';
    var open = '';
    grid.forEach(function (row, r) {
      row.forEach(function (cell, c) {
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
  }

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

  function inDirectory(number) { return data.dir.indexOf(number) >= 0; }

  function pageFile(number) { return 'page' + number + '.html'; }

  // Showing a page records it in the history, as the viewer does, then opens its file.
  function goTo(number) {
    ring.position = ring.position >= HISTORY_SLOTS ? 1 : ring.position + 1;
    ring.slots[ring.position - 1] = number;
    var url = pageFile(number) + historyFragment(ring);
    var here = location.pathname.split('/').pop();
    if (here === pageFile(number)) {
      history.replaceState(null, '', url);
      arrive();
    } else {
      document.documentElement.setAttribute('data-state', 'leaving');
      location.href = url;
    }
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

  var mode = 'ended';    // 'field' (a field takes the keys), 'notice' (only Esc), 'ended'
  var afterNotice = false;  // the bottom rows as the viewer redraws them after a notice
  var asked = false;        // ... and after the page-number prompt was cleared

  function bottomState() { return (afterNotice ? 'G' : 'A') + (asked ? '0' : ''); }

  function newPass() {
    var state = bottomState();
    showScreen(state === 'A' ? [] : data.states[state]);
    mode = 'field';
    startField(data.field, 1, false, responded);
  }

  function notice(runs, typed) {
    if (!runs) return newPass();
    showScreen(runs);
    if (typed && data.keep)
      for (var i = 0; i < typed.length; ++i)
        put(data.field[0], data.field[1] + i, typed.charAt(i), grid[data.field[0] - 1][data.field[1] - 1].a);
    cursor.visible = false;
    mode = 'notice';
  }

  function noticeOfPage(number) {
    var text = number > 0 ? ' ' + number : String(number);
    var template = data.notices.page[text.length];
    if (!template) return newPass();
    showScreen(template.runs);
    var attribute = grid[template.at[0] - 1][template.at[1] - 1].a;
    for (var i = 0; i < text.length; ++i) put(template.at[0], template.at[1] + i, text.charAt(i), attribute);
    cursor.visible = false;
    mode = 'notice';
  }

  function toTarget(number, typed) {
    if (inDirectory(number)) goTo(number);
    else notice(data.notices.dest, typed);
  }

  function halt(key) {
    showScreen(data.halt && data.halt[key]);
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

  function previousMenu() {
    var target = data.prev > 0 ? data.prev : 1;
    for (;;) {
      if (inDirectory(target)) return goTo(target);
      if (target === 1) return halt('2');
      target = 1;
    }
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
    showScreen(data.states['F' + bottomState()]);
    startField(data.ask, 4, true, function (text) {
      var number = numberFrom(text);
      if (number === 0) { asked = true; return newPass(); }
      if (inDirectory(number)) return goTo(number);
      noticeOfPage(number);
    });
  }

  function responded(text, code) {
    if (code === 1) return previousPage();
    if (code === 2) return previousMenu();
    if (code === 3) return inDirectory(1) ? goTo(1) : halt('3');
    if (code === 4) return askPageNumber();
    if (code !== 0) return newPass();  // F5 to F9, the cursor keys; F10 cannot end a web page
    if (text === '') {
      if (data.default > 0) return toTarget(data.default, '');
      return notice(data.notices.invalid, '');
    }
    for (var i = 0; i < data.choices.length; ++i) {
      if (data.choices[i][0] !== text.charCodeAt(0)) continue;
      if (data.choices[i][1] > 0) return toTarget(data.choices[i][1], text);
      return notice(data.notices.dest, text);
    }
    notice(data.notices.invalid, text);
  }

  function press(key) {
    if (mode === 'field') fieldKey(key);
    else if (mode === 'notice' && key.code === 27) { afterNotice = true; asked = false; newPass(); }
    render();
  }

  // --- Keys and links -----------------------------------------------------------------------------

  var SCAN = { ArrowLeft: 75, ArrowUp: 72, ArrowDown: 80 };
  var CODE = { Enter: 13, Escape: 27, Backspace: 8 };

  function keyOf(event) {
    var fn = /^F([1-9]|10)$/.exec(event.key);
    if (fn) return { scan: 58 + Number(fn[1]) };
    if (SCAN[event.key]) return { scan: SCAN[event.key] };
    if (CODE[event.key]) return { code: CODE[event.key] };
    if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return { code: event.key.charCodeAt(0) };
    return null;  // Tab, other keys and characters the field never takes stay the browser's
  }

  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
    var key = keyOf(event);
    if (!key) return;
    event.preventDefault();  // F1 to F10 are the viewer's, not the browser's help, find or reload
    press(key);
  });

  document.addEventListener('click', function (event) {
    var link = event.target.closest && event.target.closest('a[data-page]');
    if (!link || mode === 'ended') return;
    var number = Number(link.getAttribute('data-page'));
    if (!inDirectory(number)) return;
    event.preventDefault();
    goTo(number);
  });

  // data-state tells a reader of the document (a test, an extension) that the page answers keys.
  function arrive() {
    afterNotice = false;
    asked = false;
    if (data.stopped) {
      mode = 'ended';
    } else {
      newPass();
      render();
    }
    document.documentElement.setAttribute('data-state', 'ready');
  }

  arrive();
})();
