// The salt rule of the traditional crypt, for the targets that check it
// against libxcrypt, which takes only salts of the crypt alphabet: any salt
// byte becomes the alphabet's character that carries the same six bits.
#ifndef FUZZ_CRYPT_SALT_H
#define FUZZ_CRYPT_SALT_H

inline constexpr char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The alphabet's character with the salt bits of character, the byte read
// as signed (a terminator counts as the byte 0 does).
inline char crypt_salt_character(char character)
{
    int c = static_cast<signed char>(character);
    if (c > 'Z')
        c -= 6;
    if (c > '9')
        c -= 7;
    return crypt_alphabet[(c - '.') & 63];
}

#endif
