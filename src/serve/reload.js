// sjt serve: put into every page it serves. Asks the server which build it serves; when that is no
// longer the build this page came from, the page loads again where it is (the same page file and
// history), or the subject's first page when that page is gone. While the source has errors they
// stand at the foot of the page.
//
// The server holds a question that names the generation the page has until something changes, so
// a save reaches the page as soon as it is built. A browser allows a few connections to one server
// at a time, so the pages open in one browser share one held question: the page holding the lock
// asks and tells the others. Where the browser has no locks (a page from another machine's address,
// no secure context), each page asks a few times a second instead, as no question of it is held.
(function () {
  'use strict';
  var POLL_MILLISECONDS = 300;   // between questions answered at once
  var RETRY_MILLISECONDS = 1000; // after a question that failed (serve ended, or restarting)
  var me = document.currentScript;
  var built = Number(new URL(me.src).searchParams.get('build'));
  var panel = null;
  var leaving = false;

  function showErrors(errors) {
    if (!errors) {
      if (panel) panel.remove();
      panel = null;
      return;
    }
    if (!panel) {
      panel = document.createElement('pre');
      panel.id = 'sjt-serve-errors';
      panel.setAttribute('role', 'alert');
      Object.assign(panel.style, {
        position: 'fixed', left: '0', right: '0', bottom: '0', margin: '0', padding: '0.5em 1em',
        maxHeight: '40vh', overflow: 'auto', whiteSpace: 'pre-wrap', background: '#a00', color: '#fff',
        font: '14px/1.4 monospace', zIndex: '2147483647'
      });
      document.body.appendChild(panel);
    }
    panel.textContent = errors;
  }

  // The status: the generation, the build now served, whether this page's file is in it, the errors
  // of the last build tried ("" when it built). With `since`, held until the generation is another.
  function status(since) {
    var url = '/_sjt/status.json?path=' + encodeURIComponent(location.pathname) + (since ? '&since=' + since : '');
    return fetch(url, {cache: 'no-store'}).then(function (answer) {
      if (!answer.ok) throw new Error('status ' + answer.status);
      return answer.json();
    });
  }

  function apply(now) {
    if (leaving) return;
    if (now.build !== built) {
      leaving = true;
      if (now.there) location.reload();
      else location.replace('index.html');
      return;
    }
    showErrors(now.errors);
  }

  // Told by the page that asks: whether this page's own file is there is this page's question.
  function told(now) {
    if (now.build === built) showErrors(now.errors);
    else status(0).then(apply, function () { apply(now); });
  }

  function lead(channel) {
    var since = 0;
    // Never settled: the lock is this page's while it is open.
    return new Promise(function () {
      (function ask() {
        status(since).then(function (now) {
          var same = now.generation === since;
          since = now.generation;
          channel.postMessage(now);
          apply(now);
          setTimeout(ask, same ? POLL_MILLISECONDS : 0);
        }, function () {
          setTimeout(ask, RETRY_MILLISECONDS);
        });
      })();
    });
  }

  if (navigator.locks && window.BroadcastChannel) {
    var channel = new BroadcastChannel('sjt-serve');
    channel.onmessage = function (event) { told(event.data); };
    status(0).then(apply, function () {});
    navigator.locks.request('sjt-serve', function () { return lead(channel); });
  } else {
    (function poll() {
      status(0).then(apply, function () {}).then(function () { setTimeout(poll, POLL_MILLISECONDS); });
    })();
  }
})();
