// The page's style sheet and script, kept apart from the code that writes
// the page. The script reads the page's data (DATA) and draws the tables
// and the timeline; it needs nothing from the network.
#include "PageText.h"

namespace iotrace {

// The included header declares this array extern; without that, a const array at namespace scope
// would be private to this file and others could not link to it. The selectors must match the ids
// and classes the script sets on nodes. Order matters among rules of equal weight:
// rect.call.failed follows the rules for each kind, so a failed write, drawn with the classes
// "call write failed", turns red instead of blue, and rect.call.selected follows the hover rule,
// so a selected call keeps its 3-wide outline under the pointer. In pre#detail, pre-wrap keeps the
// line breaks callTitle puts between its lines.
const char PAGE_STYLE[] = R"CSS(body{font-family:sans-serif;margin:16px;color:#222}
h2{font-size:1.1em;margin:18px 0 6px}
dl.summary{display:flex;flex-wrap:wrap;gap:4px 18px;margin:0}
dl.summary div{display:flex;gap:6px}dt{font-weight:bold}dd{margin:0}
svg{display:block;border:1px solid #ccc;background:#fcfcfc;margin-top:4px}
svg#overview{cursor:crosshair}
text{font-size:11px}text.lane{font-weight:bold}text.note{fill:#777}
text.tick-label{fill:#555;text-anchor:middle}text.session-label{fill:#567}
line.axis,line.tick{stroke:#555}line.session-start{stroke:#89a;stroke-dasharray:3 3}
rect.call.write{fill:#4a7bd0}rect.call.read{fill:#3c9a5a}
rect.call.open,rect.call.close{fill:#999}rect.call.failed{fill:#d33}
rect.call:hover,rect.bin:hover{stroke:#000;stroke-width:1.5}rect.call.selected{stroke:#000;stroke-width:3}
rect.bin{fill:#8a9bb0}rect.bin.failed{fill:#b08a8a}rect.bin-failures{fill:#d33}
rect.overview-bin{fill:#9ab}rect.overview-bin.failed{fill:#c77}
rect#brush{fill:rgba(60,110,200,.15);stroke:#36c}
path.failure-mark{stroke:#d33;stroke-width:2.5}circle.retry-mark{fill:none;stroke:#e90;stroke-width:2}
polyline.throughput{fill:none;stroke:#a5c;stroke-width:2}
pre#detail{background:#f3f3f3;padding:8px;min-height:4em;white-space:pre-wrap}
table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px;font-size:12px;text-align:left}
tr.failed{background:#fbe3e3}tr.selected td{font-weight:bold}tr.retried{background:#fdf3e1}tr.left-out td{color:#777;font-style:italic}
.pager{margin:4px 0;font-size:12px}.controls{margin:4px 0}
)CSS";

// In parts, each short enough for every compiler's longest string literal.
const char* const PAGE_SCRIPT[] = {
    R"JS((function () {
'use strict';
var D = DATA, SVG = 'http://www.w3.org/2000/svg';
var KINDS = ['open', 'write', 'read', 'close'];
var OUTCOMES = ['closed', 'open failed', 'not opened', 'unfinished'];
var FAILURE_KINDS = ['failed call', 'retry', 'failed transaction', 'failed open'];
var PAGE_ROWS = 15, MOST_CALLS_DRAWN = 2000, LEFT = 110, RIGHT = 20, MIN_SPAN = 10;
function $(id) { return document.getElementById(id); }
function make(tag, attributes, text, svg) {
  var node = svg ? document.createElementNS(SVG, tag) : document.createElement(tag);
  for (var name in attributes) node.setAttribute(name, attributes[name]);
  if (text !== undefined) node.textContent = text;
  return node;
}
function svgNode(tag, attributes, text) { return make(tag, attributes, text, true); }
function cell(row, content) {
  var td = make('td');
  if (content instanceof Node) td.appendChild(content); else td.textContent = content;
  row.appendChild(td);
  return td;
}
function link(href, text) { return make('a', {href: href}, text); }
// A time on the trace's clock, as precise as `step` asks.
function clock(ms, step) {
  var negative = ms < 0; ms = Math.abs(Math.round(ms));
  var h = Math.floor(ms / 3600000), m = Math.floor(ms / 60000) % 60, s = Math.floor(ms / 1000) % 60;
  var rest = ms % 1000, two = function (n) { return (n < 10 ? '0' : '') + n; };
  var text = (h ? h + ':' + two(m) : String(m)) + ':' + two(s);
  if (step === undefined || step < 1000) {
    var digits = step === undefined || step < 10 ? 3 : step < 100 ? 2 : 1;
    text += '.' + String(1000 + rest).substr(1, digits);
  }
  return (negative ? '-' : '') + text;
}
function hexText(hex) { return hex.replace(/(..)(?!$)/g, '$1 ').replace(/((?:.. ){16})/g, '$1\n'); }

// The calls whose details the page holds, by their start.
var calls = [];
(function () {
  var c = D.calls, start = 0, index = 0;
  for (var k = 0, i = 0; k < c.length; k += 10, ++i) {
    start += c[k]; index += c[k + 9];
    var flags = c[k + 6];
    calls.push({start: start, ms: c[k + 1], done: c[k + 2], asked: c[k + 3], timeout: c[k + 4],
                error: c[k + 5], kind: flags & 3, failed: !!(flags & 4), retry: !!(flags & 8),
                session: c[k + 7], transaction: c[k + 8], index: index, hex: D.hex[i]});
  }
})();
var sessionRows = D.sessions.rows.slice().sort(function (a, b) { return a[0] - b[0]; });
var sessionText = {};
D.sessions.rows.forEach(function (row, i) {
  sessionText[row[0]] = {time: D.sessions.time[i], thread: D.sessions.thread[i]};
});
var sessionByNumber = {};
sessionRows.forEach(function (row) { sessionByNumber[row[0]] = row; });
var end = Math.max(D.endMs, MIN_SPAN);
var view = {from: 0, to: end}, selected = null;

function firstAtOrAfter(ms) {
  var lo = 0, hi = calls.length;
  while (lo < hi) { var mid = (lo + hi) >> 1; if (calls[mid].start < ms) lo = mid + 1; else hi = mid; }
  return lo;
}
function firstAfter(ms) { var k = firstAtOrAfter(ms); while (k < calls.length && calls[k].start <= ms) ++k; return k; }
function detailedBetween(from, to) {
  for (var g = 0; g < D.gaps.length; g += 2) if (D.gaps[g] < to && D.gaps[g + 1] >= from) return false;
  return true;
}
function callTitle(call) {
  var lines = [KINDS[call.kind] + ' #' + (call.index + 1) + (call.transaction ? ' (transaction ' + call.transaction + ')' : '') + ', session ' + (call.session + 1),
               'at ' + clock(call.start) + ', took ' + call.ms + ' ms',
               call.kind === 1 || call.kind === 2 ? 'asked ' + call.asked + ', moved ' + call.done + ' bytes' + (call.timeout ? ', time-out ' + call.timeout + ' ms' : '') : ''];
  if (call.failed) lines.push('failed' + (call.error ? ' (error ' + call.error + ')' : ''));
  if (call.retry) lines.push('a retry');
  if (call.hex) lines.push(hexText(call.hex), '(' + call.hex.length / 2 + ' bytes shown)');
  return lines.filter(function (line) { return line; }).join('\n');
}

// A table shown a page of rows at a time.
function Pager(table, pager, rows, fill) {
  this.body = table.tBodies[0]; this.pager = pager; this.rows = rows; this.fill = fill; this.page = 0;
}
Pager.prototype.show = function (page) {
  var pages = Math.max(1, Math.ceil(this.rows.length / PAGE_ROWS));
  this.page = Math.max(0, Math.min(page, pages - 1));
  this.body.textContent = '';
  var first = this.page * PAGE_ROWS;
  for (var i = first; i < Math.min(this.rows.length, first + PAGE_ROWS); ++i) this.body.appendChild(this.fill(this.rows[i]));
  this.pager.textContent = '';
  if (pages < 2) { this.pager.textContent = this.rows.length + ' rows'; return; }
  var self = this;
  var button = function (text, to, disabled) {
    var b = make('button', {type: 'button'}, text); b.disabled = disabled;
    b.addEventListener('click', function () { self.show(to); });
    self.pager.appendChild(b);
  };
  button('\u2039 previous', this.page - 1, this.page === 0);
  this.pager.appendChild(document.createTextNode(' page ' + (this.page + 1) + ' of ' + pages + ' (' + this.rows.length + ' rows) '));
  button('next \u203a', this.page + 1, this.page === pages - 1);
};
Pager.prototype.showRow = function (index) { this.show(Math.floor(index / PAGE_ROWS)); };

function leftOutRow(count, what, columns) {
  var tr = make('tr', {'class': 'left-out'});
  cell(tr, '\u2026 ' + count + ' ' + what + ' not listed here \u2026').colSpan = columns;
  return tr;
}
function withLeftOut(rows, headCount, left) {
  if (!left) return rows;
  return rows.slice(0, headCount).concat([{leftOut: left}], rows.slice(headCount));
}
function sessionRow(row) {
  if (row.leftOut) return leftOutRow(row.leftOut, 'sessions', 12);
  var text = sessionText[row[0]], failed = row[8] || row[13] === 1, retried = row[11] || row[12];
  var tr = make('tr', {'class': 'session' + (failed ? ' failed' : retried ? ' retried' : ''), id: 'session-' + (row[0] + 1)});
  cell(tr, link('#session=' + (row[0] + 1), String(row[0] + 1)));
  cell(tr, text.time || 'line ' + row[1]);
  cell(tr, text.thread);
  cell(tr, clock(row[4] - row[3]));
  var module = D.modules[row[2]] || '';
  cell(tr, module.replace(/^.*[\\\/]/, '')).title = module;
  [row[7], row[8], row[9], row[10], row[11], row[12]].forEach(function (n) { cell(tr, String(n)); });
  cell(tr, OUTCOMES[row[13]]);
  return tr;
}
var failureRows = D.failures.rows.map(function (row) { return {row: row, message: D.failures.reasons[row[7]] || 'the open failed'}; });
function failureOrder(a, b) { return a.row[2] - b.row[2] || a.row[0] - b.row[0]; }
var failureHead = failureRows.slice(0, D.failures.head).sort(failureOrder);
failureRows = failureHead.concat(failureRows.slice(D.failures.head).sort(failureOrder));
function failureHref(row) { return '#at=' + row[3] + '&call=' + (row[2] + 1); }
function failureRow(entry) {
  if (entry.leftOut) return leftOutRow(entry.leftOut, 'failures', 6);
  var row = entry.row, tr = make('tr', {'class': 'failure ' + FAILURE_KINDS[row[0]].replace(' ', '-')});
  cell(tr, FAILURE_KINDS[row[0]]);
  cell(tr, link('#session=' + (row[1] + 1), String(row[1] + 1)));
  cell(tr, row[0] === 3 ? '' : link(failureHref(row), '#' + (row[2] + 1)));
  cell(tr, link(failureHref(row), clock(row[3])));
  cell(tr, String(row[8]));
  var what = row[0] === 0 ? KINDS[row[6]] + ' moved nothing in ' + row[4] + ' ms' + (row[5] ? ' (error ' + row[5] + ')' : '')
           : row[0] === 1 ? KINDS[row[6]] + ' repeated after an empty one'
           : row[0] === 2 ? 'the transaction\u2019s last call moved nothing' : entry.message;
  cell(tr, what);
  return tr;
}

var sessionsTable = new Pager($('sessions'), $('sessions-pager'), withLeftOut(sessionRows, sessionRows.length, 0), sessionRow);
if (D.sessions.left) {
  // The first and the last sessions, with a row for those between.
  var heads = D.sessions.rows.slice(0, D.sessions.head).map(function (r) { return r[0]; });
  var headCount = sessionRows.filter(function (r) { return heads.indexOf(r[0]) >= 0; }).length;
  sessionsTable.rows = withLeftOut(sessionRows, headCount, D.sessions.left);
}
var failuresTable = new Pager($('failure-index'), $('failures-pager'), withLeftOut(failureRows, D.failures.head, D.failures.left), failureRow);
var callsTable = new Pager($('calls-in-view'), $('calls-pager'), [], function (call) {
  var tr = make('tr', {'class': 'call-row' + (call.failed ? ' failed' : '') + (call.index === selected ? ' selected' : '')});
  cell(tr, link('#at=' + call.start + '&call=' + (call.index + 1), '#' + (call.index + 1)));
  [KINDS[call.kind], clock(call.start), call.ms, call.asked, call.done, call.session + 1, call.transaction || '',
   call.failed ? 'failed' + (call.error ? ' (' + call.error + ')' : '') : call.retry ? 'retry' : 'done',
   hexText(call.hex.substr(0, 32)) + (call.hex.length > 32 ? ' \u2026' : '')].forEach(function (v) { cell(tr, String(v)); });
  return tr;
});
// The timeline: single calls where few are in view and their details are
// kept, otherwise bins that sum the calls.
var NICE_STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000,
                  300000, 600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000];
function tickStep(span, most) {
  for (var i = 0; i < NICE_STEPS.length; ++i) if (span / NICE_STEPS[i] <= most) return NICE_STEPS[i];
  var step = 86400000; while (span / step > most) step *= 2; return step;
}
function plotWidth(svg) { return Math.max(400, (svg.parentNode.clientWidth || 1200) - 2); }
function barHeight(value, largest, room) { return value <= 0 ? 0 : Math.max(2, room * Math.log(1 + value) / Math.log(1 + largest)); }
var TOP = 20, BARS = 170, LINE_TOP = 200, LINE_BOTTOM = 270, AXIS = 285;

// Sums of the calls in [from, to) in `count` bins: from the details when
// they are all there, otherwise from the page's bins, as fine as they go.
function viewBins(from, to, count) {
  var width = (to - from) / count, bins = [];
  if (detailedBetween(from, to)) {
    for (var i = 0; i < count; ++i) bins.push({from: from + i * width, to: from + (i + 1) * width, calls: 0, bytes: 0, failures: 0, retries: 0});
    for (var k = firstAtOrAfter(from); k < calls.length && calls[k].start <= to; ++k) {
      var b = bins[Math.min(count - 1, Math.floor((calls[k].start - from) / width))];
      ++b.calls; b.bytes += calls[k].kind === 1 || calls[k].kind === 2 ? calls[k].done : 0;
      b.failures += calls[k].failed ? 1 : 0; b.retries += calls[k].retry ? 1 : 0;
    }
    return bins.filter(function (b) { return b.calls; });
  }
  var step = Math.max(D.binMs, width), last = null;
  for (var j = Math.max(0, Math.floor(from / D.binMs)); j * 4 < D.bins.length && j * D.binMs < to; ++j) {
    var start = j * D.binMs, slot = Math.floor((start - from) / step);
    if (!last || last.slot !== slot) {
      last = {slot: slot, from: Math.max(from, from + slot * step), to: Math.min(to, from + (slot + 1) * step), calls: 0, bytes: 0, failures: 0, retries: 0};
      if (step === D.binMs) { last.from = Math.max(from, start); last.to = Math.min(to, start + D.binMs); }
      bins.push(last);
    }
    last.calls += D.bins[4 * j]; last.bytes += D.bins[4 * j + 1]; last.failures += D.bins[4 * j + 2]; last.retries += D.bins[4 * j + 3];
  }
  return bins.filter(function (b) { return b.calls; });
}

function drawAxis(svg, from, to, x, width) {
  var step = tickStep(to - from, Math.max(2, Math.floor(width / 90)));
  svg.appendChild(svgNode('line', {'class': 'axis', x1: LEFT, y1: AXIS, x2: LEFT + width, y2: AXIS}));
  svg.appendChild(svgNode('text', {'class': 'lane', x: 8, y: AXIS + 4}, 'time'));
  for (var t = Math.ceil(from / step) * step; t <= to; t += step) {
    svg.appendChild(svgNode('line', {'class': 'tick', x1: x(t), y1: AXIS, x2: x(t), y2: AXIS + 5}));
    svg.appendChild(svgNode('text', {'class': 'tick-label', x: x(t), y: AXIS + 18}, clock(t, step)));
  }
}
// The sessions' starts, where few enough are in view to tell apart.
var MOST_SESSIONS_MARKED = 100;
function drawSessions(svg, from, to, x) {
)JS",
    R"JS(  var room = 0, inView = sessionRows.filter(function (row) { return row[4] >= from && row[3] <= to && row[6] > 0; });
  if (inView.length > MOST_SESSIONS_MARKED) return;
  inView.forEach(function (row) {
    var at = x(Math.max(from, row[3]));
    svg.appendChild(svgNode('line', {'class': 'session-start', x1: at, y1: TOP - 12, x2: at, y2: BARS}));
    if (at >= room) {
      svg.appendChild(svgNode('text', {'class': 'session-label', x: at + 3, y: TOP - 3}, 'session ' + (row[0] + 1)));
      room = at + 70;
    }
  });
}
function drawLanes(svg) {
  svg.appendChild(svgNode('text', {'class': 'lane', x: 8, y: TOP + 12}, 'bytes'));
  svg.appendChild(svgNode('text', {'class': 'note', x: 8, y: TOP + 26}, '(log scale)'));
  svg.appendChild(svgNode('text', {'class': 'lane', x: 8, y: LINE_TOP + 12}, 'bytes so far'));
  svg.appendChild(svgNode('text', {'class': 'note', x: 8, y: LINE_TOP + 26}, '(in view)'));
}
function throughputLine(svg, points, total) {
  var moved = 0, text = [];
  points.forEach(function (p) {
    text.push(p.x0.toFixed(1) + ',' + (LINE_BOTTOM - (LINE_BOTTOM - LINE_TOP) * moved / total).toFixed(1));
    moved += p.bytes;
    text.push(p.x1.toFixed(1) + ',' + (LINE_BOTTOM - (LINE_BOTTOM - LINE_TOP) * moved / total).toFixed(1));
  });
  svg.appendChild(svgNode('polyline', {'class': 'throughput', points: text.join(' ')}));
}
function drawCalls(svg, first, last, x) {
  var largest = 1, total = 0, shown = [], previous = -1e9, width = plotWidth(svg) - LEFT - RIGHT;
  var gap = Math.min(6, width / Math.max(1, last - first));
  for (var k = first; k < last; ++k) { largest = Math.max(largest, calls[k].done); total += calls[k].done; }
  for (k = first; k < last; ++k) {
    var call = calls[k], x0 = Math.max(x(call.start), previous + gap), w = Math.max(gap - 1, x(call.start + call.ms) - x(call.start), 2);
    previous = x0;
    var h = call.failed ? 4 : Math.max(3, barHeight(call.done, largest, BARS - TOP));
    var rect = svgNode('rect', {'class': 'call ' + KINDS[call.kind] + (call.failed ? ' failed' : '') + (call.retry ? ' retry' : '') + (selected === call.index ? ' selected' : ''),
                                'data-call': call.index + 1, x: x0.toFixed(1), y: (BARS - h).toFixed(1), width: w.toFixed(1), height: h.toFixed(1)});
    rect.appendChild(svgNode('title', {}, callTitle(call)));
    (function (c) { rect.addEventListener('mouseenter', function () { $('detail').textContent = callTitle(c); }); })(call);
    svg.appendChild(rect);
    if (call.failed) svg.appendChild(svgNode('path', {'class': 'failure-mark', d: 'M' + (x0 + w / 2 - 5).toFixed(1) + ' ' + (BARS + 6) + ' l10 10 m0 -10 l-10 10'}));
    if (call.retry) svg.appendChild(svgNode('circle', {'class': 'retry-mark', cx: (x0 + w / 2).toFixed(1), cy: TOP - 2, r: 5}));
    shown.push({x0: x0, x1: x0 + w, bytes: call.kind === 1 || call.kind === 2 ? call.done : 0});
  }
  throughputLine(svg, shown, Math.max(1, total));
}
function drawBins(svg, bins, x) {
  var largest = 1, total = 0, most = 1;
  bins.forEach(function (b) { largest = Math.max(largest, b.bytes); total += b.bytes; most = Math.max(most, b.failures); });
  var shown = [];
  bins.forEach(function (b) {
    var x0 = x(b.from), w = Math.max(1.5, x(b.to) - x0 - 0.5), h = Math.max(3, barHeight(b.bytes, largest, BARS - TOP - 14));
    var rect = svgNode('rect', {'class': 'bin' + (b.failures ? ' failed' : ''), x: x0.toFixed(1), y: (BARS - h).toFixed(1), width: w.toFixed(1), height: h.toFixed(1)});
    var title = b.calls + ' calls from ' + clock(b.from) + ' to ' + clock(b.to) + '\n' + b.bytes + ' bytes moved\n' + b.failures + ' failed, ' + b.retries + ' retries';
    rect.appendChild(svgNode('title', {}, title));
    rect.addEventListener('mouseenter', function () { $('detail').textContent = title; });
    svg.appendChild(rect);
    if (b.failures) {
      var fh = Math.max(3, 12 * Math.log(1 + b.failures) / Math.log(1 + most));
      svg.appendChild(svgNode('rect', {'class': 'bin-failures', x: x0.toFixed(1), y: (BARS - h - fh - 1).toFixed(1), width: w.toFixed(1), height: fh.toFixed(1)}));
    }
    shown.push({x0: x0, x1: x0 + w, bytes: b.bytes});
  });
  throughputLine(svg, shown, Math.max(1, total));
}

function drawTimeline() {
  var svg = $('timeline'), width = plotWidth(svg) - LEFT - RIGHT, from = view.from, to = view.to;
  svg.textContent = '';
  svg.setAttribute('width', width + LEFT + RIGHT);
  svg.setAttribute('viewBox', '0 0 ' + (width + LEFT + RIGHT) + ' 330');
  svg.setAttribute('data-from', from); svg.setAttribute('data-to', to);
  var x = function (t) { return LEFT + (t - from) * width / (to - from); };
  drawLanes(svg);
  drawSessions(svg, from, to, x);
  var first = firstAtOrAfter(from), last = firstAfter(to), single = detailedBetween(from, to) && last - first <= MOST_CALLS_DRAWN;
  svg.setAttribute('data-drawn', single ? 'calls' : 'bins');
  if (single) drawCalls(svg, first, last, x); else drawBins(svg, viewBins(from, to, Math.floor(width / 3)), x);
  drawAxis(svg, from, to, x, width);
  $('view-range').textContent = clock(from) + ' \u2013 ' + clock(to) + ' of ' + clock(end) + (single ? ', ' + (last - first) + ' calls' : ', in bins' + (detailedBetween(from, to) ? '' : ' of ' + D.binMs + ' ms at the finest'));
  callsTable.rows = single ? calls.slice(first, last) : [];
  var row = callsTable.rows.findIndex(function (call) { return call.index === selected; });
  callsTable.showRow(Math.max(0, row));
  drawBrush();
}

// The strip over the whole trace, with the stretch in view.
function drawOverview() {
  var svg = $('overview'), width = plotWidth(svg) - LEFT - RIGHT, largest = 1;
  svg.textContent = '';
  svg.setAttribute('width', width + LEFT + RIGHT);
  svg.appendChild(svgNode('text', {'class': 'lane', x: 8, y: 28}, 'whole trace'));
  var x = function (t) { return LEFT + t * width / end; };
  var bins = viewBins(0, end, Math.floor(width / 2));
  bins.forEach(function (b) { largest = Math.max(largest, b.bytes); });
  bins.forEach(function (b) {
    var h = Math.max(2, barHeight(b.bytes, largest, 40));
    svg.appendChild(svgNode('rect', {'class': 'overview-bin' + (b.failures ? ' failed' : ''), x: x(b.from).toFixed(1), y: (46 - h).toFixed(1), width: Math.max(1, x(b.to) - x(b.from)).toFixed(1), height: h.toFixed(1)}));
  });
  svg.appendChild(svgNode('rect', {id: 'brush', x: LEFT, y: 2, width: width, height: 46}));
  drawBrush();
}
function drawBrush() {
  var svg = $('overview'), brush = $('brush');
  if (!brush) return;
  var width = plotWidth(svg) - LEFT - RIGHT;
  brush.setAttribute('x', (LEFT + view.from * width / end).toFixed(1));
  brush.setAttribute('width', Math.max(2, (view.to - view.from) * width / end).toFixed(1));
}

function setView(from, to) {
  var span = Math.min(end, Math.max(MIN_SPAN, to - from));
  from = Math.max(0, Math.min(from, end - span));
  view = {from: from, to: from + span};
  drawTimeline();
}
function zoom(factor, around) {
  if (around === undefined) around = (view.from + view.to) / 2;
  var span = (view.to - view.from) * factor;
  setView(around - (around - view.from) * factor, around - (around - view.from) * factor + span);
}
function timeAt(svg, clientX, from, to) {
  var box = svg.getBoundingClientRect(), width = plotWidth(svg) - LEFT - RIGHT;
  return from + (clientX - box.left - LEFT) * (to - from) / width;
}

// "#session=N", "#at=MS&call=N": the place a link points at.
function follow(hash) {
  var parts = {};
  hash.replace(/^#/, '').split('&').forEach(function (p) { var kv = p.split('='); parts[kv[0]] = Number(kv[1]); });
  if (parts.session) {
    var row = sessionByNumber[parts.session - 1];
    if (!row) return;
    var index = sessionsTable.rows.indexOf(row);
    if (index >= 0) sessionsTable.showRow(index);
    setView(row[3], Math.max(row[4], row[3] + MIN_SPAN));
    return;
  }
  if (parts.at === undefined || isNaN(parts.at)) return;
  selected = parts.call ? parts.call - 1 : null;
  var at = firstAtOrAfter(parts.at);
  for (var k = Math.max(0, at - 50); k < Math.min(calls.length, at + 50); ++k) if (calls[k].index === selected) at = k;
  if (calls[at] && calls[at].index === selected && detailedBetween(calls[Math.max(0, at - 20)].start, calls[Math.min(calls.length - 1, at + 20)].start)) {
    var lo = calls[Math.max(0, at - 20)], hi = calls[Math.min(calls.length - 1, at + 20)];
    setView(lo.start, hi.start + hi.ms + 1);
    $('detail').textContent = callTitle(calls[at]);
  } else {
    setView(parts.at - 8 * D.binMs, parts.at + 8 * D.binMs);
  }
}

$('zoom-in').addEventListener('click', function () { zoom(1 / 4); });
$('zoom-out').addEventListener('click', function () { zoom(4); });
$('zoom-all').addEventListener('click', function () { setView(0, end); });
$('timeline').addEventListener('wheel', function (event) {
  event.preventDefault();
  zoom(event.deltaY < 0 ? 1 / 1.5 : 1.5, timeAt($('timeline'), event.clientX, view.from, view.to));
}, {passive: false});
(function () {
  var strip = $('overview'), start = null;
  strip.addEventListener('mousedown', function (event) { start = timeAt(strip, event.clientX, 0, end); event.preventDefault(); });
  window.addEventListener('mouseup', function (event) {
    if (start === null) return;
    var stop = timeAt(strip, event.clientX, 0, end), span = view.to - view.from;
    if (Math.abs(stop - start) * (plotWidth(strip) - LEFT - RIGHT) / end < 3) setView(start - span / 2, start + span / 2);
    else setView(Math.min(start, stop), Math.max(start, stop));
    start = null;
  });
})();
window.addEventListener('hashchange', function () { follow(location.hash); });
window.addEventListener('resize', function () { drawOverview(); drawTimeline(); });
sessionsTable.show(0);
failuresTable.show(0);
drawOverview();
drawTimeline();
if (location.hash) follow(location.hash);
})();
)JS",
    nullptr};

}  // namespace iotrace
