// The password rule on long texts, as a pasted password box or a posted body may bring: a text
// of only lower-case letters (the rule's worst case: no line holds a capital) of 16 KiB and of
// 64 KiB characters. The time must grow with the length, not with its square (goal: four times
// the length takes at most five times as long, where a search from every position takes
// sixteen). The long text's time is also given against one plain scan of it for a character it
// does not hold, timed in the same run.
#include "BenchSupport.h"
#include "text/PasswordRule.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString shortText(16 * 1024, u'a');
    const QString longText(64 * 1024, u'a');

    const int rounds = 51;
    QList<double> shortMs, longMs, scanMs;
    bool accepted = false;
    qsizetype found = 0;
    for (int i = 0; i < rounds; ++i) {
        shortMs.append(BenchSupport::timeMs([&] { accepted |= PasswordRule::accepts(shortText); }));
        longMs.append(BenchSupport::timeMs([&] { accepted |= PasswordRule::accepts(longText); }));
        scanMs.append(BenchSupport::timeMs([&] { found += longText.indexOf(u'!'); }));
    }
    if (accepted || found != -rounds) {
        std::fprintf(stderr, "unexpected answer\n");
        return 1;
    }
    const double shortMedian = BenchSupport::median(shortMs);
    const double longMedian = BenchSupport::median(longMs);
    const double scanMedian = BenchSupport::median(scanMs);

    std::printf("Password rule, lower-case text without a capital, %d rounds\n", rounds);
    BenchSupport::printRow("median, 16 KiB characters", shortMedian, "ms", "");
    BenchSupport::printRow("median, 64 KiB characters", longMedian, "ms", "");
    BenchSupport::printRow("64 KiB / 16 KiB", longMedian / shortMedian, "x", "(<= 5; square: 16)");
    BenchSupport::printRow("64 KiB / one scan of 64 KiB for '!'", longMedian / scanMedian, "x", "");
    return 0;
}
