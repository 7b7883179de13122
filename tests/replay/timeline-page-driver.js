// Uses iotrace's page of a log of many sessions as a person would, with
// real clicks and wheel turns on the page's own controls, and writes a
// line for each check into <pre id="driver-report">: "PASS what" or
// "FAIL what (what was seen)".
(function () {
  'use strict';
  var report = [];
  function check(what, ok, seen) { report.push((ok ? 'PASS ' : 'FAIL ') + what + (ok ? '' : ' (' + seen + ')')); }
  function all(selector) { return document.querySelectorAll(selector); }
  var timeline = document.getElementById('timeline');
  function drawn() { return timeline.getAttribute('data-drawn'); }
  function span() { return Number(timeline.getAttribute('data-to')) - Number(timeline.getAttribute('data-from')); }
  function finish() {
    var pre = document.createElement('pre');
    pre.id = 'driver-report';
    pre.textContent = '\n' + report.join('\n') + '\n';
    document.body.appendChild(pre);
  }

  // The session list, a page at a time.
  var sessions = Number(document.getElementById('sessions-total').textContent);
  var firstPage = all('#sessions tbody tr.session').length;
  check('several sessions', sessions >= 10, sessions);
  check('the first page lists 15 sessions', firstPage === Math.min(15, sessions), firstPage);
  check('sessions of interleaved writers have their threads',
        Array.prototype.some.call(all('#sessions tbody tr.session td:nth-child(3)'), function (td) { return /^[0-9A-F]+$/.test(td.textContent); }), 'no thread');
  var pager = document.querySelectorAll('#sessions-pager button');
  pager[pager.length - 1].click();
  var secondPage = all('#sessions tbody tr.session');
  check('the next page lists the rest', secondPage.length === Math.min(15, sessions - 15), secondPage.length);
  check('the next page starts at session 16', secondPage.length && secondPage[0].id === 'session-16', secondPage.length && secondPage[0].id);

  // The whole trace: too many calls to draw one by one.
  var whole = span();
  check('the whole trace is drawn in bins', drawn() === 'bins', drawn());
  check('bins, and no single call', all('#timeline rect.bin').length > 20 && all('#timeline rect.call').length === 0,
        all('#timeline rect.bin').length + ' bins, ' + all('#timeline rect.call').length + ' calls');
  var labels = Array.prototype.map.call(all('#timeline text.tick-label'), function (t) { return t.textContent; });
  check('the axis labels are distinct', labels.length >= 3 && new Set(labels).size === labels.length, labels.join(' '));
  check('the timeline fits the window', timeline.getBoundingClientRect().right <= document.documentElement.clientWidth,
        timeline.getBoundingClientRect().right);

  // Zoom with the buttons and the wheel.
  document.getElementById('zoom-in').click();
  check('zoom in shows a quarter', Math.abs(span() - whole / 4) < 1, span() + ' of ' + whole);
  document.getElementById('zoom-out').click();
  check('zoom out shows the whole trace again', Math.abs(span() - whole) < 1, span() + ' of ' + whole);
  var box = timeline.getBoundingClientRect();
  var turns = 0;
  for (; turns < 40 && drawn() !== 'calls'; ++turns)
    timeline.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + box.width / 2, clientY: box.top + 100, bubbles: true, cancelable: true}));
  check('turning the wheel zooms down to single calls', drawn() === 'calls' && all('#timeline rect.call').length > 0 && span() < whole,
        drawn() + ' after ' + turns + ' turns, span ' + span());
  labels = Array.prototype.map.call(all('#timeline text.tick-label'), function (t) { return t.textContent; });
  check('the axis labels stay distinct zoomed in', labels.length >= 2 && new Set(labels).size === labels.length, labels.join(' '));
  document.getElementById('zoom-all').click();
  check('the whole trace again', Math.abs(span() - whole) < 1, span());
  // A brush over the middle fifth of the strip above the timeline.
  var strip = document.getElementById('overview'), stripBox = strip.getBoundingClientRect();
  var plotLeft = stripBox.left + 110, plotWidth = stripBox.width - 110 - 20;
  strip.dispatchEvent(new MouseEvent('mousedown', {clientX: plotLeft + plotWidth * 0.4, clientY: stripBox.top + 20, bubbles: true}));
  window.dispatchEvent(new MouseEvent('mouseup', {clientX: plotLeft + plotWidth * 0.6, clientY: stripBox.top + 20, bubbles: true}));
  check('the brush shows the stretch chosen', Math.abs(span() - whole / 5) < whole / 100 &&
        Math.abs(Number(timeline.getAttribute('data-from')) - whole * 0.4) < whole / 100, timeline.getAttribute('data-from') + ' +' + span());
  document.getElementById('zoom-all').click();

  // A link of the failure index leads to its call.
  var link = document.querySelector('#failure-index tr.failure.failed-call td:nth-child(3) a');
  check('the index lists a failed call', link !== null, 'none');
  if (!link) return finish();
  var call = link.textContent.replace('#', '');
  link.click();
  setTimeout(function () {
    check('the link shows single calls', drawn() === 'calls', drawn());
    var selected = document.querySelector('#timeline rect.call.selected');
    check('the failed call is marked', selected !== null && selected.getAttribute('data-call') === call &&
          selected.classList.contains('failed'), selected && selected.getAttribute('class'));
    var row = document.querySelector('#calls-in-view tr.call-row.selected');
    check('its row is shown in the table of the calls in view', row !== null && row.cells[0].textContent === '#' + call,
          row && row.cells[0].textContent);
    check('its details are shown', document.getElementById('detail').textContent.indexOf('#' + call + ' ') > 0,
          document.getElementById('detail').textContent);
    finish();
  }, 200);
})();
