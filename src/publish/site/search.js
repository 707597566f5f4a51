// The search box of a published site. What the reader types is split into words; the site's index
// (search-root.js and the parts it names, written by sjt html) gives the blocks of rows that hold
// them all (each block a few pages of one subject, search-rows-S-B.js), and the rows of those blocks
// that hold them as a phrase are listed as links, the match marked. A common word's blocks come in
// segments, read only as far as the results listed need. The last word is taken as the start of a word while it is being typed ("adv" finds
// "adventure"); a blank or other mark after it makes it whole.
//
// Every piece of the index is a script that hands its data to QuorinSearch.add, because a page
// opened from disk (file://) may load scripts from its folder but not fetch files; the same pieces
// serve from any web server. Words: runs of letters and digits (\p{L}, \p{N}), each character lowered
// alone, as the index was made.
//
// The field is in the bar of every page: Ctrl+K reaches it from anywhere, and "/" wherever the focus
// is not on the viewer's screen (where it may be a page's choice). The arrows go through the results.
// The query is the address's ?q=, so a search can be shared, loaded again and gone back to; a result
// opens its page with ?highlight=, and that page marks what matched, on its screen and in its text.
(function () {
  'use strict';

  var here = document.currentScript;
  var region = document.querySelector('search.site-search');
  if (!here || !region) return;
  var base = new URL('.', here.src);
  region.innerHTML = '<label for="site-search">Search</label>' +
    '<input type="search" id="site-search" placeholder="Every page" autocomplete="off" spellcheck="false" ' +
    'enterkeyhint="search" aria-keyshortcuts="Control+K /" aria-describedby="site-search-status" ' +
    'aria-controls="site-search-results">' +
    '<p id="site-search-status" class="status" role="status" aria-live="polite"></p>' +
    '<ol id="site-search-results" class="results"></ol>' +
    '<button type="button" id="site-search-more" hidden>More results</button>';
  var input = document.getElementById('site-search');
  var status = document.getElementById('site-search-status');
  var list = document.getElementById('site-search-results');
  var more = document.getElementById('site-search-more');

  var PAGE_BATCH = 10;    // pages listed at once; "More results" lists the next ones
  var BLOCK_BATCH = 20;   // blocks of rows read at most for one batch (each a few kilobytes)
  var BLOCK_WAVE = 10;    // blocks asked for together: most hold a page to list
  var PREFIX_TERMS = 3;   // a word's first characters up to this many are a term of their own
  var PREFIX_PARTS = 8;   // terms parts read at most for a word still being typed

  // --- Words ---------------------------------------------------------------------------------------

  var WORD = /[\p{L}\p{N}]+/gu;
  var ENDS_IN_WORD = /[\p{L}\p{N}]$/u;

  function fold(text) {
    var out = '';
    for (var ch of text) out += ch.toLowerCase();
    return out;
  }

  // The words of a text and where each stands in it.
  function wordsOf(text) {
    var out = [];
    var m;
    WORD.lastIndex = 0;
    while ((m = WORD.exec(text)) !== null) out.push({ word: fold(m[0]), start: m.index, end: m.index + m[0].length });
    return out;
  }

  // --- Loading the index's pieces ------------------------------------------------------------------

  var waiting = new Map();  // script URL -> resolve, until the script has handed over its data
  var loaded = new Map();   // script URL -> promise of its data

  window.QuorinSearch = {
    add: function (data) {
      var script = document.currentScript;
      var resolve = script && waiting.get(script.src);
      if (!resolve) return;
      waiting.delete(script.src);
      resolve(data);
    },
    words: function (text) { return wordsOf(text).map(function (w) { return w.word; }); },
    mark: mark
  };

  function load(path) {
    var url = new URL(path, base).href;
    if (loaded.has(url)) return loaded.get(url);
    var promise = new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      waiting.set(url, resolve);
      script.onload = function () {
        script.remove();
        if (waiting.delete(url)) reject(new Error(path + ' holds no part of the index'));
      };
      script.onerror = function () {
        script.remove();
        waiting.delete(url);
        reject(new Error(path + ' cannot be read'));
      };
      script.src = url;
      document.head.appendChild(script);
    });
    loaded.set(url, promise);
    promise.catch(function () { loaded.delete(url); });
    return promise;
  }

  // A block of the site is numbered subject * 128 + its block in the subject. "3,1.2,a" (steps from
  // the subject before, in base 36, and ".B" for a block after the subject's first) -> the numbers,
  // from `subject` on; read in place: a common word's list has as many entries as a segment of the
  // site's blocks, and cutting it into strings would leave them all as garbage.
  var BLOCKS_OF_A_SUBJECT = 128;
  function blockList(encoded, subject) {
    if (!encoded) return new Float64Array(0);
    var count = 1;
    for (var i = 0; i < encoded.length; ++i) if (encoded.charCodeAt(i) === 44) ++count;
    var out = new Float64Array(count);
    var at = subject, value = 0, block = 0, inBlock = false, n = 0;
    for (var j = 0; j <= encoded.length; ++j) {
      var c = j < encoded.length ? encoded.charCodeAt(j) : 44;
      if (c === 44) {
        if (inBlock) block = value; else at += value;
        out[n++] = at * BLOCKS_OF_A_SUBJECT + (inBlock ? block : 0);
        value = 0; inBlock = false;
      } else if (c === 46) { at += value; value = 0; inBlock = true; }
      else value = value * 36 + (c <= 57 ? c - 48 : c - 87);
    }
    return out;
  }

  // The first index of a sorted list at or above `value`.
  function firstFrom(list, value) {
    var lo = 0, hi = list.length;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (list[mid] < value) lo = mid + 1; else hi = mid; }
    return lo;
  }

  // The last entry of a sorted array that is at most `value`: its index, or -1.
  function lastAtMost(array, value, key) {
    var lo = 0, hi = array.length - 1, found = -1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (key(array[mid]) <= value) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }
  function itself(x) { return x; }

  function root() { return load('search-root.js'); }

  function part(index, at) {
    return load('search-terms-' + index.names[at] + '.js').then(function (data) {
      if (!data.map) data.map = new Map(data.terms.map(function (entry) { return [entry[0], entry]; }));
      return data;
    });
  }

  // What a query knows of the blocks that hold a term, or a word still being typed, or all its words:
  // the blocks from `from` up to `end` are known exactly (`end` Infinity once they all are);
  // keysFrom(from) lists them, advance(from) learns more, reading the next segment of a long list,
  // and gives where the next block can be (never below `from`).
  function listCursor(entry) {
    var segments = [[0, null]].concat(entry ? entry[2] || [] : []);
    var cursor = { keys: entry ? blockList(entry[1], 0) : new Float64Array(0), loaded: 0 };
    function endOf(at) { return at + 1 < segments.length ? segments[at + 1][0] : Infinity; }
    cursor.end = endOf(0);
    cursor.keysFrom = function (from) { return cursor.keys.subarray(firstFrom(cursor.keys, from)); };
    cursor.advance = function (from) {
      var target = Math.max(from, cursor.end);
      var at = lastAtMost(segments, target, function (s) { return s[0]; });
      var start = segments[at][0];
      return load('search-keys-' + segments[at][1] + '.js').then(function (data) {
        var more = blockList(data.keys, Math.floor(start / BLOCKS_OF_A_SUBJECT));
        if (at === cursor.loaded + 1) {
          var all = new Float64Array(cursor.keys.length + more.length);
          all.set(cursor.keys);
          all.set(more, cursor.keys.length);
          cursor.keys = all;
        } else {
          cursor.keys = more;  // the segments skipped hold nothing the query needs
        }
        cursor.loaded = at;
        cursor.end = endOf(at);
        return from;
      });
    };
    return cursor;
  }

  function smallestEnd(cursors) {
    return cursors.reduce(function (end, c) { return Math.min(end, c.end); }, Infinity);
  }

  function unionCursor(members) {
    if (members.length === 1) return members[0];
    var cursor = {};
    Object.defineProperty(cursor, 'end', { get: function () { return smallestEnd(members); } });
    cursor.keysFrom = function (from) {
      var end = cursor.end, all = [];
      members.forEach(function (m) {
        var keys = m.keysFrom(from);
        for (var i = 0; i < keys.length && keys[i] < end; ++i) all.push(keys[i]);
      });
      all.sort(function (a, b) { return a - b; });
      var n = 0;
      for (var j = 0; j < all.length; ++j) if (j === 0 || all[j] !== all[j - 1]) all[n++] = all[j];
      return Float64Array.from(all.slice(0, n));
    };
    cursor.advance = function (from) {
      return Promise.all(members.filter(function (m) { return m.end <= from; }).map(function (m) { return m.advance(from); }))
        .then(function () { return from; });
    };
    return cursor;
  }

  function intersectionCursor(members) {
    if (members.length === 1) return members[0];
    var cursor = {};
    Object.defineProperty(cursor, 'end', { get: function () { return smallestEnd(members); } });
    cursor.keysFrom = function (from) {
      var lists = members.map(function (m) { return m.keysFrom(from); });
      lists.sort(function (a, b) { return a.length - b.length; });
      return lists.reduce(intersection);
    };
    // No block below the first each member can still hold is in them all: the members whose known
    // blocks end before it skip there, never reading the segments between.
    cursor.advance = function (from) {
      var next = from;
      members.forEach(function (m) {
        var keys = m.end > from ? m.keysFrom(from) : [];
        next = Math.max(next, keys.length ? keys[0] : m.end);
      });
      return Promise.all(members.filter(function (m) { return m.end <= next; }).map(function (m) { return m.advance(next); }))
        .then(function () { return next; });
    };
    return cursor;
  }

  function intersection(a, b) {
    var out = new Float64Array(Math.min(a.length, b.length));
    var n = 0;
    for (var i = 0, j = 0; i < a.length && j < b.length;) {
      if (a[i] === b[j]) { out[n++] = a[i]; ++i; ++j; } else if (a[i] < b[j]) ++i; else ++j;
    }
    return out.subarray(0, n);
  }

  function termCursor(index, term) {
    var at = lastAtMost(index.parts, term, itself);
    if (at < 0) return Promise.resolve(listCursor(null));
    return part(index, at).then(function (data) { return listCursor(data.map.get(term)); });
  }

  // Every term that begins with `prefix`, in the parts that can hold one.
  function prefixCursor(index, prefix) {
    var first = Math.max(0, lastAtMost(index.parts, prefix, itself));
    var end = prefix + '\uffff';
    var wanted = [];
    for (var i = first; i < index.parts.length && index.parts[i] <= end && wanted.length < PREFIX_PARTS; ++i) wanted.push(part(index, i));
    return Promise.all(wanted).then(function (parts) {
      var members = [];
      parts.forEach(function (data) {
        data.terms.forEach(function (entry) { if (entry[0].startsWith(prefix)) members.push(listCursor(entry)); });
      });
      return members.length ? unionCursor(members) : listCursor(null);
    });
  }

  // --- A query -------------------------------------------------------------------------------------

  function parse(text) {
    var words = wordsOf(text).map(function (w) { return w.word; });
    return { text: text, words: words, whole: words.length > 0 && !ENDS_IN_WORD.test(text) };
  }

  function candidates(index, query) {
    // A site of one block has no terms: that block is read for every query.
    if (index.blocks === 1 && !index.parts.length) return Promise.resolve(listCursor([null, '0']));
    var n = query.words.length;
    return Promise.all(query.words.map(function (word, i) {
      if (i < n - 1 || query.whole) return termCursor(index, word);
      if (Array.from(word).length <= PREFIX_TERMS) return termCursor(index, '*' + word);
      return prefixCursor(index, word);
    })).then(intersectionCursor);
  }

  // Where the query stands in a row, as [start, end] pairs.
  function matchesIn(text, query) {
    var words = wordsOf(text);
    var n = query.words.length;
    var out = [];
    for (var i = 0; i + n <= words.length; ++i) {
      var ok = true;
      for (var j = 0; j < n && ok; ++j) {
        var last = j === n - 1 && !query.whole;
        ok = last ? words[i + j].word.startsWith(query.words[j]) : words[i + j].word === query.words[j];
      }
      if (!ok) continue;
      var end = query.whole ? words[i + n - 1].end : words[i + n - 1].start + query.words[n - 1].length;
      out.push([words[i].start, end]);
    }
    return out;
  }

  // --- Showing the results -------------------------------------------------------------------------

  var current = null;  // the query being shown: { query, index, blocks (its cursor), from, pages }

  function setState(state) {
    region.setAttribute('data-state', state);
    region.setAttribute('data-query', current ? current.query.text : '');
  }

  function rowElement(text, spans) {
    var row = document.createElement('span');
    row.className = 'row';
    var lead = text.length - text.replace(/^\s+/, '').length;
    var at = lead;
    spans.forEach(function (span) {
      if (span[0] < at) return;
      row.appendChild(document.createTextNode(text.slice(at, span[0])));
      var mark = document.createElement('mark');
      mark.textContent = text.slice(span[0], span[1]);
      row.appendChild(mark);
      at = span[1];
    });
    row.appendChild(document.createTextNode(text.slice(at)));
    return row;
  }

  // A result: the page by its heading and its subject's title, and its rows that hold the query.
  function pageElement(state, subject, page, rows) {
    var item = document.createElement('li');
    var link = document.createElement('a');
    var address = new URL(subject.folder + page[1], base);
    address.searchParams.set(HIGHLIGHT, state.query.text);
    link.href = address.href;
    link.textContent = page[2];
    item.appendChild(link);
    if (subject.title) {
      var title = document.createElement('span');
      title.className = 'title';
      title.textContent = ' \u2014 ' + subject.title;
      item.appendChild(title);
    }
    rows.forEach(function (r) { item.appendChild(rowElement(r[0], r[1])); });
    return item;
  }

  function plural(n, one) { return n + ' ' + one + (n === 1 ? '' : 's'); }

  function showBlock(state, subject, block) {
    block.pages.forEach(function (page) {
      var rows = [];
      page[3].forEach(function (row) {
        var spans = matchesIn(row[1], state.query);
        if (spans.length) rows.push([row[1], spans]);
      });
      if (!rows.length) return;
      list.appendChild(pageElement(state, subject, page, rows));
      state.pages += 1;
    });
  }

  function fetchBlock(state, block) {
    return load('search-rows-' + Math.floor(block / BLOCKS_OF_A_SUBJECT) + '-' + (block % BLOCKS_OF_A_SUBJECT) + '.js');
  }

  // The query's next blocks from state.from on, learning more of its words' lists only as far as it
  // must to find one; none once there are no more.
  async function nextBlocks(state) {
    for (;;) {
      var keys = state.blocks.keysFrom(state.from);
      if (keys.length || state.blocks.end === Infinity) return keys;
      state.from = await state.blocks.advance(Math.max(state.from, state.blocks.end));
      if (state !== current) return new Float64Array(0);
    }
  }

  // The next pages of the query's results: blocks in order until a batch of pages is listed.
  async function showMore(state) {
    setState('busy');
    var start = state.pages;
    var read = 0;
    var left = true;
    while (state.pages - start < PAGE_BATCH && read < BLOCK_BATCH) {
      var keys = await nextBlocks(state);
      if (state !== current) return;
      if (!keys.length) { left = false; break; }
      var wave = Array.from(keys.subarray(0, Math.min(BLOCK_WAVE, BLOCK_BATCH - read)));
      var got = await Promise.all(wave.map(function (block) { return fetchBlock(state, block); }));
      if (state !== current) return;
      state.from = wave[wave.length - 1] + 1;
      read += wave.length;
      got.forEach(function (data) {
        showBlock(state, { folder: data.subject[0], name: data.subject[1], title: data.subject[2] }, data);
      });
    }
    if (left) left = (await nextBlocks(state)).length > 0;
    if (state !== current) return;
    more.hidden = !left;
    if (state.pages === 0 && !left) status.textContent = 'No page holds \u201c' + state.query.text.trim() + '\u201d.';
    else status.textContent = plural(state.pages, 'page') + (left ? ' so far' : '') + ' for \u201c' + state.query.text.trim() + '\u201d.';
    setState('done');
  }

  async function search(text) {
    var query = parse(text);
    list.textContent = '';
    more.hidden = true;
    if (!query.words.length) {
      current = null;
      status.textContent = '';
      setState('done');
      return;
    }
    var state = { query: query, index: null, blocks: null, from: 0, pages: 0 };
    current = state;
    setState('busy');
    try {
      state.index = await root();
      state.blocks = await candidates(state.index, query);
      if (state !== current) return;
      await showMore(state);
    } catch (error) {
      if (state !== current) return;
      status.textContent = 'The search cannot read its index: ' + error.message;
      setState('done');
    }
  }

  function fail(error) {
    status.textContent = 'The search cannot read its index: ' + error.message;
    setState('done');
  }

  // --- Where the query lives: the address -----------------------------------------------------------

  var QUERY = 'q';
  var HIGHLIGHT = 'highlight';

  function keepInAddress(text) {
    var address = new URL(location.href);
    if (text.trim()) address.searchParams.set(QUERY, text);
    else address.searchParams.delete(QUERY);
    // Some browsers refuse a page opened from a disk another address: it keeps its own.
    try { history.replaceState(history.state, '', address.href); } catch (e) { /* as it was */ }
  }

  // --- What a result's page marks: the query of its ?highlight= ------------------------------------

  // Marks the query in `element`'s text, each match a <mark> around the text nodes it spans.
  function markIn(element, query) {
    var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    var nodes = [];
    var text = '';
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push([node, text.length]);
      text += node.data;
    }
    // From the last match back, and in a match from its last node back, so that what is still to
    // mark keeps its place.
    var spans = matchesIn(text, query);
    for (var i = spans.length - 1; i >= 0; --i) {
      for (var k = nodes.length - 1; k >= 0; --k) {
        var at = nodes[k][1];
        var from = Math.max(spans[i][0], at) - at;
        var to = Math.min(spans[i][1], at + nodes[k][0].data.length) - at;
        if (from >= to) continue;
        var range = document.createRange();
        range.setStart(nodes[k][0], from);
        range.setEnd(nodes[k][0], to);
        range.surroundContents(document.createElement('mark'));
      }
    }
  }

  // Marks the page's highlight in the screen and the text inside `within`; a part already marked
  // is left as it is (the viewer paints its screen anew, its text only with a new page).
  function mark(within) {
    var wanted = new URLSearchParams(location.search).get(HIGHLIGHT);
    var query = wanted && parse(wanted);
    if (!query || !query.words.length || !within) return;
    within.querySelectorAll('pre, p, li, h1, h2').forEach(function (block) {
      if (!block.closest('search') && !block.querySelector('mark, p, li')) markIn(block, query);
    });
  }

  // --- The field and its keys ----------------------------------------------------------------------

  input.addEventListener('input', function () {
    keepInAddress(input.value);
    search(input.value);
  });
  more.addEventListener('click', function () { if (current) showMore(current).catch(fail); });

  // The arrows go from the field through the results and back; Enter opens the one with the focus.
  function results() { return Array.from(list.querySelectorAll('a[href]')); }
  region.addEventListener('keydown', function (event) {
    // Keys typed here are the reader's words, not answers to the page's screen.
    event.stopPropagation();
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    var links = results();
    var at = links.indexOf(document.activeElement);
    if (!links.length || (at < 0 && event.target !== input)) return;
    event.preventDefault();
    var next = event.key === 'ArrowDown' ? Math.min(at + 1, links.length - 1) : at - 1;
    (next < 0 ? input : links[next]).focus();
  });

  // Ctrl+K from anywhere; "/" where the focus is not on the screen nor in a field of the reader's.
  document.addEventListener('keydown', function (event) {
    var target = event.target;
    var typing = target && target.closest && target.closest('input, textarea, select, [contenteditable], #screen, dialog');
    var ctrlK = (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'k';
    var slash = event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey && !typing;
    if (!ctrlK && !slash) return;
    event.preventDefault();
    input.focus();
    input.select();
  }, true);

  region.hidden = false;
  setState('done');
  var asked = new URLSearchParams(location.search).get(QUERY);
  if (asked) input.value = asked;
  if (input.value) search(input.value);
  mark(document.querySelector('main'));
})();
