// What statwell adds around the markup of its pages: in the head, the
// viewport, the style element and a refresh; after the head of a report or
// the menu, the links to refresh or export it; at a report's end, the
// script that sorts its tables. All of it goes through the page's output
// buffer (page_output.h).
#ifndef STATWELL_PAGE_FRAME_H
#define STATWELL_PAGE_FRAME_H

#include "statwell/statwell.h"

// Adds the head's extra elements: the viewport, the style sheet and, when
// refresh is not 0, a refresh after that many seconds.
void page_frame_head(int refresh);

// Adds where the page stands: the request's proxy as HOST:PORT (an IPv6
// address in brackets), a middle dot and the report's operation ("menu"
// for the menu), escaped.
void page_frame_where(const PageRequest *request, int menu_page);

// Adds the paragraph of links for the page of the request's operation:
// where it stands (page_frame_where), then refresh every 10 s, every 60 s,
// or not; on a report page (menu_page 0) also its export as CSV and as
// JSON. Every link carries the token.
void page_frame_links(const PageRequest *request, int menu_page);

// Adds the fleet page's paragraph of links: refresh as page_frame_links
// does, and its export as CSV and as JSON, each with view=fleet.
void page_frame_fleet_links(const PageRequest *request);

// Adds the menu's legend, which explains the marks of its items: red
// (protected), "(requires authentication)", "(disabled)" and "(hidden)".
void page_frame_menu_legend(void);

// Adds the script that sorts a report's tables by a clicked header cell.
void page_frame_sort_script(void);

#endif
