#include "tools/plugin_host/call_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct CallRecord {
    size_t line = 0;
    std::string reply;        // the first reply text, copied at once
    bool replied = false;
    bool taken = false;       // its reply was handed over: only a late callback can still name it
    int callbacks = 0;        // callbacks while the export ran
    std::atomic<bool> running{false};
};

// What a cookie names.
enum CookieTarget {
    cookie_never_given,  // not a cookie of ours
    cookie_retired,      // of a call finished and forgotten
    cookie_kept,         // of a call still on the books
};

struct Breach {
    size_t line;
    std::string text;
};

// Cookies are call indexes spread over an address-like range that starts
// well away from null; plug-ins treat them as opaque and never dereference.
// Where pointers have 64 bits the range lies above 4 GiB, so a plug-in that
// keeps a cookie in 32 bits hands back one never given out.
const uintptr_t cookie_base = sizeof(void *) > 4 ? static_cast<uintptr_t>(0x100010000ULL) : 0x10000;
const uintptr_t cookie_step = 16;
// How many cookies the range holds. Past that many requests (2^28 with
// 32-bit pointers) the cookies start over: a cookie then names the latest
// call of its slot, which is the one a plug-in can still hold.
const uintptr_t cookie_slots = (UINTPTR_MAX - cookie_base) / cookie_step + 1;

// Calls whose reply was taken are forgotten, oldest first, once more than
// this many are on the books, so a long run in turn keeps its memory flat;
// a late callback with a cookie that old is still told apart from a cookie
// never handed out. Calls added before any is answered (--threads) are all
// kept until their replies are taken.
const size_t kept_calls = 64;

std::mutex book_lock;              // guards everything below
std::deque<CallRecord> calls;      // stable addresses as it grows and shrinks at the front
size_t first_kept = 0;             // the index of calls.front()
size_t next_index = 0;             // the index the next call gets
std::vector<Breach> breaches;     // not yet reported
size_t breach_count = 0;
std::string export_name = "the export";

// Set only between begin and end, on the thread that runs the export. Null in a callback therefore
// means a late reply or a foreign thread.
thread_local CallRecord *current_call = nullptr;

// What a cookie names; for a call still kept, *call is set to it.
CookieTarget call_for_cookie(void *cookie, CallRecord **call)
{
    *call = nullptr;
    uintptr_t value = reinterpret_cast<uintptr_t>(cookie);
    if (value < cookie_base || (value - cookie_base) % cookie_step != 0 || next_index == 0)
        return cookie_never_given;
    // The latest call whose index falls in the cookie's slot.
    uintptr_t slot = (value - cookie_base) / cookie_step;
    size_t last = next_index - 1;
    size_t behind = static_cast<size_t>((last % cookie_slots + cookie_slots - slot) % cookie_slots);
    if (behind > last)
        return cookie_never_given;
    size_t index = last - behind;
    if (index < first_kept)
        return cookie_retired;
    *call = &calls[index - first_kept];
    return cookie_kept;
}

// The record of a call that is still kept.
CallRecord &kept_call(size_t index)
{
    return calls[index - first_kept];
}

// Forgets the oldest calls whose replies were taken while more than
// kept_calls are on the books.
void forget_answered_locked(void)
{
    while (calls.size() > kept_calls && calls.front().taken && !calls.front().running) {
        calls.pop_front();
        first_kept++;
    }
}

// The caller must already hold book_lock; the mutex is not recursive, so it cannot be taken again
// here.
void note_locked(size_t line, const std::string &text)
{
    breaches.push_back(Breach{line, text});
    breach_count++;
}

} // namespace

void call_check_set_export(const char *name)
{
    std::lock_guard<std::mutex> hold(book_lock);
    export_name = name;
}

size_t call_check_add(size_t line)
{
    std::lock_guard<std::mutex> hold(book_lock);
    forget_answered_locked();
    calls.emplace_back();
    calls.back().line = line;
    return next_index++;
}

void *call_check_cookie(size_t index)
{
    return reinterpret_cast<void *>(cookie_base + index % cookie_slots * cookie_step);
}

int PLUGIN_CALL call_check_receive_reply(void *cookie, const char *reply)
{
    std::lock_guard<std::mutex> hold(book_lock);
    CallRecord *target;
    CookieTarget named = call_for_cookie(cookie, &target);
    CallRecord *current = current_call;
    if (current == nullptr) {
        if (named == cookie_never_given)
            note_locked(0, "reply callback outside any request, with a cookie never handed out");
        else if (named == cookie_retired)
            note_locked(0, "reply callback after " + export_name + " returned, with the cookie of an earlier request");
        else if (target->running)
            note_locked(target->line, "reply callback on another thread than the caller's");
        else
            note_locked(target->line, "reply callback after " + export_name + " returned");
        return 0;
    }
    current->callbacks++;
    if (target != current) {
        if (named == cookie_never_given)
            note_locked(current->line, "reply callback with a changed cookie");
        else if (named == cookie_retired)
            note_locked(current->line, "reply callback with the cookie of an earlier request");
        else
            note_locked(current->line, "reply callback with the cookie of request line " +
                                           std::to_string(target->line));
    }
    if (reply == nullptr) {
        note_locked(current->line, "reply text is null");
    } else if (!current->replied) {
        current->reply = reply;
        current->replied = true;
    }
    return 0;
}

void call_check_begin(size_t index)
{
    CallRecord *call;
    {
        std::lock_guard<std::mutex> hold(book_lock);
        call = &kept_call(index);
    }
    call->running = true;
    current_call = call;
}

void call_check_end(size_t index, int status)
{
    current_call = nullptr;
    std::lock_guard<std::mutex> hold(book_lock);
    CallRecord &call = kept_call(index);
    call.running = false;
    if (call.callbacks == 0)
        note_locked(call.line, "no reply callback before " + export_name + " returned");
    else if (call.callbacks > 1)
        note_locked(call.line, std::to_string(call.callbacks) +
                                   " reply callbacks in one request, expected exactly one");
    if (status != 0)
        note_locked(call.line, export_name + " returned " + std::to_string(status) + ", expected 0");
}

std::string call_check_take_reply(size_t index, bool *replied)
{
    std::lock_guard<std::mutex> hold(book_lock);
    CallRecord &call = kept_call(index);
    *replied = call.replied;
    call.taken = true;
    std::string reply;
    reply.swap(call.reply);
    return reply;
}

void call_check_answer_instead(size_t index, const char *reply)
{
    std::lock_guard<std::mutex> hold(book_lock);
    CallRecord &call = kept_call(index);
    call.reply = reply;
    call.replied = true;
}

void call_check_note(size_t line, const std::string &text)
{
    std::lock_guard<std::mutex> hold(book_lock);
    note_locked(line, text);
}

size_t call_check_report(FILE *stream)
{
    std::vector<Breach> pending;
    {
        std::lock_guard<std::mutex> hold(book_lock);
        // Taking the list out under the lock lets callbacks on other threads go on noting breaches
        // during the printing.
        pending.swap(breaches);
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Breach &a, const Breach &b) { return a.line < b.line; });
    for (const Breach &breach : pending) {
        if (breach.line == 0)
            fprintf(stream, "plugin_host: %s\n", breach.text.c_str());
        else
            fprintf(stream, "plugin_host: line %zu: %s\n", breach.line, breach.text.c_str());
    }
    fflush(stream);
    return pending.size();
}

size_t call_check_breach_count(void)
{
    std::lock_guard<std::mutex> hold(book_lock);
    return breach_count;
}
