// sjt serve: put into every page it serves. Asks the server, a few times a second, which build it
// serves; when that is no longer the build this page came from, the page loads again where it is (the
// same page file and history), or the subject's first page when that page is gone. While the source
// has errors they stand at the foot of the page.
//
// The question is a script of the site's own origin (status.js), so the page's policy need allow no
// more than scripts from itself: no fetch, no inline script.
(function () {
  'use strict';
  var POLL_MILLISECONDS = 300;
  var me = document.currentScript;
  var built = Number(new URL(me.src).searchParams.get('build'));
  var panel = null;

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

  // Called by each status.js: the build now served, whether this page's file is in it, the errors
  // of the last build tried ("" when it built).
  window.sjtServeStatus = function (build, pageThere, errors) {
    if (build !== built) {
      if (pageThere) location.reload();
      else location.replace('index.html');
      return;
    }
    showErrors(errors);
  };

  var asked = 0;
  function ask() {
    var script = document.createElement('script');
    script.src = '/_sjt/status.js?n=' + (++asked) + '&path=' + encodeURIComponent(location.pathname);
    script.onload = script.onerror = function () {
      script.remove();
      setTimeout(ask, POLL_MILLISECONDS);
    };
    document.head.appendChild(script);
  }
  ask();
})();
