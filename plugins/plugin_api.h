// The contract between the proxy and a plug-in library.
//
// The proxy loads a plug-in by file name, calls Init once with its
// configuration text, then Authenticate (authenticators) or DNSLookup
// (name lookup) once per request. Each request calls the proxy's callback
// exactly once, on the calling thread, before the export returns, with the
// cookie it was given and the reply text. Every export returns 0.
// Reply texts belong to the plug-in: constant words or a buffer that the
// next call overwrites, so the proxy copies a reply it keeps.
#ifndef PLUGINS_PLUGIN_API_H
#define PLUGINS_PLUGIN_API_H

#if defined(_WIN32)
#define PLUGIN_CALL __cdecl
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_CALL
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The proxy's reply function; its result is ignored.
typedef int(PLUGIN_CALL *ReplyCallback)(void *cookie, const char *reply);

// Reply words of the authenticators.
inline constexpr char plugin_reply_ok[] = "OK";
inline constexpr char plugin_reply_err[] = "ERR";

// Stores the configuration text (ignored by the name lookup plug-in).
PLUGIN_EXPORT int PLUGIN_CALL Init(const char *configuration);

// Checks a user name and password; replies "OK" or "ERR".
PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply);

// Answers one name query with a "$alive", "$name", "$addr" or "$fail" line.
PLUGIN_EXPORT int PLUGIN_CALL DNSLookup(const char *query, void *cookie, ReplyCallback reply);

#endif
