// The CGI header block in front of a proxy's reply: the reply's status
// line and header block read, and statwell's header block written.
#ifndef STATWELL_HEADER_BLOCK_H
#define STATWELL_HEADER_BLOCK_H

#include "statwell/reply/line_reader.h"
#include "statwell/report/report_export.h"
#include "statwell/statwell.h"

// What follows the header block: the body of a 200 reply, which becomes
// statwell's page, or the document of any other reply, passed through;
// or nothing, as statwell's answer is already written whole: the login
// form for credentials that the proxy refused, the error page for a
// status that carries no document.
enum ReplyBody { reply_page_body, reply_passed_through, reply_login_refused, reply_without_document };

// Reads the reply's status line and header block from the spool and writes
// the whole CGI header block to standard output, ended by its blank line
// even when the reply stops inside it. A readable status is 200 to 599
// after "HTTP/" and the version: a 200 gets statwell's content type and
// page headers, any other status and an unreadable first line the
// sandbox. A 401 or 407 is answered with the login form (status 403) and
// takes passwd and auth out of the request; a 204, 205 or 304 with the
// error page (status 502); the spool is then left where it stands. A
// reason phrase longer than 64 bytes, or with a byte that is no visible
// ASCII or a space, becomes the code's standard one. Of the fields that
// reply_lines.h lets pass, the first line of each passes when it fits.
// A 200's content type is the export's when writer is one (the request's,
// report_export_writer), else the page's. Leaves the spool at the body's
// first line.
ReplyBody header_block_convert(LineReader *spool, PageRequest *request, const ExportWriter *writer);

// Reads the status line and the header block from the spool as
// header_block_convert reads them, writing nothing. Returns 1 when the
// block ends and holds exactly one Content-Length field whose value is
// digits (blanks around them allowed): the bytes up to the body's start in
// *head, the declared length in *declared. Returns 0 otherwise (no such
// field, another value, two fields, or no end of the block).
int header_block_declared_length(LineReader *spool, unsigned long long *head, unsigned long long *declared);

// Reads the status line and the header block from the spool and writes
// nothing: for a scrape, whose answer is statwell's own. Leaves the spool
// at the body's first line. Returns the status (reply_status_read's), or -1
// without a readable status line.
int header_block_skip(LineReader *spool);

#endif
