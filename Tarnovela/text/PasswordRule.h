// The password rule of registration, shared by the app and the service: the text must hold, on
// one line, an ASCII capital A-Z and a character that is the underscore or not a word character,
// as the search "(?=.*[A-Z])(?=.*[\W_])" finds them. Word characters are Unicode's: letters of
// every script (letter numbers such as Roman numerals included), combining marks, decimal digits
// of every script and connector punctuation; a space, punctuation, a symbol, an emoji, another
// kind of number (superscripts, fractions) and a line break are not. "." stops at line breaks,
// so a capital and the special character that counts for it lie on the same line, the special
// character possibly being the break that ends it.
#pragma once

#include <QStringView>

namespace PasswordRule {

bool accepts(QStringView password);

} // namespace PasswordRule
