// The Base64 of the MD5 and SHA crypt forms: the crypt alphabet
// "./0-9A-Za-z", each group of three bytes written lowest six bits first;
// and the bytes the system's crypt takes in a setting of its forms.
#ifndef PLUGINS_PASSFOLD_CRYPT_BASE64_H
#define PLUGINS_PASSFOLD_CRYPT_BASE64_H

// Writes the count lowest six-bit groups of the 24-bit value b2 b1 b0 (b2
// the top byte) as count characters at text, lowest group first; returns
// the position after them. Writes no terminator.
char *crypt_base64_group(char *text, unsigned b2, unsigned b1, unsigned b0, int count);

// Whether every byte of text is one the system's crypt takes in a setting:
// printable ASCII but the blank and "!*:;\\". It refuses a setting with any
// other byte, also past the part it reads; so do bcrypt and sha-crypt here.
int crypt_setting_bytes(const char *text);

#endif
