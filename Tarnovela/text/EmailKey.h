// The key an e-mail address is known by, so that one mailbox is one account however its
// address is written: trimmed, the part before the last "@" under Unicode's NFKC case folding
// (capitals, accents written either way, full-width letters and "ß" against "SS" all
// compare equal), the domain as IDNA (UTS #46) writes it in Unicode, which folds it the same
// way and reads "xn--" labels. A domain IDNA refuses is case folded like the rest. The
// address as typed is what is shown and mailed; only look-ups and uniqueness use the key.
#pragma once

#include <QString>
#include <QStringView>

namespace EmailKey {

QString of(QStringView email);

} // namespace EmailKey
