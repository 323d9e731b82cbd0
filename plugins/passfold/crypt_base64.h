// The Base64 of the MD5 and SHA crypt forms: the crypt alphabet
// "./0-9A-Za-z", each group of three bytes written lowest six bits first.
#ifndef PLUGINS_PASSFOLD_CRYPT_BASE64_H
#define PLUGINS_PASSFOLD_CRYPT_BASE64_H

// Writes the count lowest six-bit groups of the 24-bit value b2 b1 b0 (b2
// the top byte) as count characters at text, lowest group first; returns
// the position after them. Writes no terminator.
char *crypt_base64_group(char *text, unsigned b2, unsigned b1, unsigned b0, int count);

#endif
