// The counted start and stop of the sockets layer, in socket_users.
#ifndef STATWELL_SOCKETS_COUNT_H
#define STATWELL_SOCKETS_COUNT_H

// Counts a user in: the first one starts the layer asking for version 2.0.
// A failed start leaves the count at -1, another version granted at -2 (the
// layer is stopped again); a negative count stays as it is.
void sockets_start_counted(void);

// Counts a user out; the last one stops the layer. A negative count stays.
void sockets_stop_counted(void);

#endif
