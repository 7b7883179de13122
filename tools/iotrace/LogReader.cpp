#include "LogReader.h"

#include <string.h>

#include <algorithm>

namespace iotrace {
namespace {

// The manager's pause before it repeats a call that moved nothing.
const uint64_t RETRY_PAUSE_MS = 1000;
// A trace line holds at most 1023 characters; a longer "line" is no trace
// line, and only its start is kept.
const size_t LONGEST_LINE = 4096;
// Writers (threads) followed at once; the one unheard of longest makes
// room for a new one, its session ending unfinished.
const size_t MOST_WRITERS = 1024;
// The calls of one transaction held for its response's bytes, which its
// dump shows only the first 80 or so of; a longer transaction's later
// reads go on without them.
const size_t MOST_PENDING_CALLS = 64;
// How much of the reasons for a failed open is kept.
const size_t LONGEST_OPEN_NOTES = 200;

void AddNote(std::string* notes, std::string_view note) {
    if (notes->size() >= LONGEST_OPEN_NOTES) return;
    if (!notes->empty()) *notes += "; ";
    notes->append(note.substr(0, LONGEST_OPEN_NOTES - std::min(notes->size(), LONGEST_OPEN_NOTES)));
}

}  // namespace

void LogReader::Feed(const char* data, size_t size) {
    const char* end = data + size;
    while (data < end) {
        const char* newline = static_cast<const char*>(memchr(data, '\n', end - data));
        const char* stop = newline ? newline : end;
        if (partial.empty() && newline) {
            TakeLine(std::string_view(data, std::min<size_t>(stop - data, LONGEST_LINE)));
        } else {
            partial.append(data,
                           std::min<size_t>(stop - data,
                                            LONGEST_LINE - std::min(LONGEST_LINE, partial.size())));
            if (newline) {
                TakeLine(partial);
                partial.clear();
            }
        }
        data = newline ? newline + 1 : end;
    }
}

void LogReader::Finish() {
    if (!partial.empty()) TakeLine(partial);
    partial.clear();
    for (auto& each : writers)
        if (each.second.in_session) End(&each.second, false);
    writers.clear();
}

void LogReader::TakeLine(std::string_view text) {
    ++line;
    const LogMessage message = ParseLogLine(text);
    if (message.event == LogEvent::Other) return;
    Writer& writer = WriterOf(message.thread);
    writer.last_line = line;
    // The destructor's "Close" follows "~IOManager"; any other line ends the
    // destroyed manager's session first.
    if (writer.destroyed && message.event != LogEvent::Close) End(&writer, true);
    Take(&writer, message);
}

LogReader::Writer& LogReader::WriterOf(std::string_view thread) {
    auto found = writers.find(thread);
    if (found != writers.end()) return found->second;
    if (writers.size() >= MOST_WRITERS) {
        auto oldest = std::min_element(
            writers.begin(), writers.end(),
            [](const auto& a, const auto& b) { return a.second.last_line < b.second.last_line; });
        if (oldest->second.in_session) End(&oldest->second, false);
        writers.erase(oldest);
    }
    return writers[std::string(thread)];
}

void LogReader::Begin(Writer* writer, const LogMessage& message) {
    if (writer->in_session) End(writer, false);
    const uint64_t last_line = writer->last_line;
    *writer = Writer();
    writer->last_line = last_line;
    SessionStart start;
    start.line = line;
    start.time = std::string(message.time);
    start.thread = std::string(message.thread);
    writer->session = sink->BeginSession(start);
    writer->in_session = true;
}

void LogReader::End(Writer* writer, bool by_manager) {
    Flush(writer);
    SessionOutcome outcome = by_manager ? OUTCOME_NOT_OPENED : OUTCOME_UNFINISHED;
    if (writer->opened)
        outcome = by_manager ? OUTCOME_CLOSED : OUTCOME_UNFINISHED;
    else if (writer->open_failed)
        outcome = OUTCOME_OPEN_FAILED;
    sink->EndSession(writer->session, outcome);
    writer->in_session = false;
    writer->destroyed = false;
}

// A call line of a writer with no session: the log begins in the middle of
// one.
void LogReader::EnsureSession(Writer* writer, const LogMessage& message) {
    if (!writer->in_session) Begin(writer, message);
}

void LogReader::Take(Writer* writer, const LogMessage& message) {
    switch (message.event) {
    case LogEvent::Constructor: Begin(writer, message); break;
    case LogEvent::Destructor:
        if (!writer->in_session) break;
        if (writer->opened)
            writer->destroyed = true;
        else
            End(writer, true);
        break;
    case LogEvent::Close:
        if (!writer->in_session) break;
        Flush(writer);
        if (writer->opened) AddCall(writer, capture::CALL_CLOSE, 0, 0, false);
        End(writer, true);
        break;
    case LogEvent::OpenBegins:
    case LogEvent::OpenStep:
    case LogEvent::PortOpened:
    case LogEvent::PortNotOpened:
    case LogEvent::OpenFailed: TakeOpen(writer, message); break;
    default: TakeTransfer(writer, message); break;
    }
}

void LogReader::TakeOpen(Writer* writer, const LogMessage& message) {
    // A new open after one that ended (failed) is a new session.
    if (message.event == LogEvent::OpenBegins && writer->in_session &&
        (writer->opened || writer->open_failed))
        End(writer, false);
    EnsureSession(writer, message);
    switch (message.event) {
    case LogEvent::OpenBegins: writer->open_notes.clear(); break;
    case LogEvent::OpenStep: AddNote(&writer->open_notes, message.text); break;
    case LogEvent::PortOpened:
        Flush(writer);
        writer->opened = true;
        sink->Module(writer->session, std::string(message.module));
        AddCall(writer, capture::CALL_OPEN, 0, 0, false);
        Flush(writer);
        break;
    case LogEvent::PortNotOpened:
        Flush(writer);
        AddNote(&writer->open_notes, message.text);
        AddCall(writer, capture::CALL_OPEN, 0, 0, true).error = message.error;
        Flush(writer);
        break;
    default:
        writer->open_failed = true;
        AddNote(&writer->open_notes, message.text);
        sink->OpenFailure(writer->session, line, writer->open_notes);
        writer->open_notes.clear();
        break;
    }
}

void LogReader::TakeTransfer(Writer* writer, const LogMessage& message) {
    EnsureSession(writer, message);
    switch (message.event) {
    case LogEvent::Command:
        Flush(writer);
        writer->command = message.dump;
        writer->written = 0;
        writer->first_read = 0;
        break;
    case LogEvent::Written: AddWrite(writer, message.count, message.ms); break;
    case LogEvent::WriteFailed: AddCall(writer, capture::CALL_WRITE, 0, message.ms, true); break;
    case LogEvent::Read:
        AddCall(writer, capture::CALL_READ, message.count, message.ms, false);
        break;
    case LogEvent::ReadFailed: AddCall(writer, capture::CALL_READ, 0, message.ms, true); break;
    default:  // Done, Failed
        GiveResponse(writer, message.dump);
        Flush(writer);
        break;
    }
}

TimelineCall& LogReader::AddCall(Writer* writer, capture::CallKind kind, uint64_t done, uint64_t ms,
                                 bool failed) {
    if (writer->pending.size() >= MOST_PENDING_CALLS) Flush(writer);
    TimelineCall call;
    call.kind = kind;
    if (writer->pause_pending && writer->last_kind == kind) clock += RETRY_PAUSE_MS;
    call.start_ms = clock;
    call.ms = ms;
    call.done = done;
    call.asked = done;
    call.failed = failed;
    call.line = line;
    clock += ms;
    writer->pause_pending = failed;
    writer->last_kind = kind;
    writer->tracker.Mark(&call);
    writer->pending.push_back(call);
    ++calls;
    return writer->pending.back();
}

// The bytes of a write are the next ones of the command, as far as its
// dump shows them.
void LogReader::AddWrite(Writer* writer, uint64_t count, uint64_t ms) {
    TimelineCall& call = AddCall(writer, capture::CALL_WRITE, count, ms, false);
    const Bytes& command = writer->command;
    if (writer->written < command.size())
        call.bytes.assign(
            command.begin() + writer->written,
            command.begin() + std::min<uint64_t>(command.size(), writer->written + count));
    writer->written = std::min<uint64_t>(command.size(), writer->written + count);
    writer->first_read = writer->pending.size();
}

// The response's dump, shared out over the reads of the transaction.
void LogReader::GiveResponse(Writer* writer, const Bytes& response) {
    size_t offset = 0;
    for (size_t index = writer->first_read; index < writer->pending.size(); ++index) {
        TimelineCall& call = writer->pending[index];
        if (call.kind != capture::CALL_READ || offset >= response.size()) continue;
        const size_t end = std::min<uint64_t>(response.size(), offset + call.done);
        call.bytes.assign(response.begin() + offset, response.begin() + end);
        offset = end;
    }
}

void LogReader::Flush(Writer* writer) {
    for (const TimelineCall& call : writer->pending) sink->Call(writer->session, call);
    writer->pending.clear();
    writer->first_read = 0;
}

}  // namespace iotrace
