/*
 * Checks the three alarm settings against one table of ranges and messages. read_risk_settings()
 * starts from the defaults, passes each stored text to parse_risk_setting() and gathers the
 * complaints. The key's index ties RISK_SETTING_KEYS, KEYS and the fields together, so their
 * orders must agree.
 */
#include "kit/risksettings.h"

#include "kit/settings.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

struct risk_key {
    int low, high;
    const char *problem;
};

const risk_key KEYS[3] = {
    {1, 365, QT_TRANSLATE_NOOP("risksettings", "%1 is a number of days from 1 to 365, not '%2'")},
    {1, 1000000, QT_TRANSLATE_NOOP("risksettings", "%1 is a number of tests from 1 to 1000000, not '%2'")},
    {1, 100, QT_TRANSLATE_NOOP("risksettings", "%1 is a percentage from 1 to 100, not '%2'")},
};

int key_index(const QString &key)
{
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(RISK_SETTING_KEYS[i]))
            return i;
    return -1;
}

} // namespace

bool parse_risk_setting(const QString &key, const QString &text, int *value, QString *problem)
{
    const int i = key_index(key);
    if (i < 0)
        return false;
    QString t = text.trimmed();
    // One percent sign goes: "80 %" gives 80, while "80%%" keeps a sign and is refused.
    if (i == 2 && t.endsWith(QLatin1Char('%')))
        t = t.chopped(1).trimmed();
    bool number = false;
    const int v = t.toInt(&number);
    // Digits only: no sign, no blank inside, no exponent.
    bool digits = !t.isEmpty();
    // toInt alone would accept "+5"; a number too large for int already fails there.
    for (const QChar c : t)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!number || !digits || v < KEYS[i].low || v > KEYS[i].high) {
        if (problem)
            *problem = QCoreApplication::translate("risksettings", KEYS[i].problem).arg(key, text);
        return false;
    }
    // Written only on success, so a refused text leaves the caller's default.
    if (value)
        *value = v;
    return true;
}

risk_settings read_risk_settings(QString *problems)
{
    risk_settings s;
    int *const fields[3] = {&s.days, &s.min_tests, &s.level};
    QStringList said;
    for (int i = 0; i < 3; ++i) {
        const QString key = QLatin1String(RISK_SETTING_KEYS[i]);
        const QString text = read_setting(QStringLiteral("alarms"), key, QString());
        // An empty text keeps the default without a complaint.
        if (text.isEmpty())
            continue;
        QString problem;
        if (!parse_risk_setting(key, text, fields[i], &problem))
            said << problem;
    }
    if (problems)
        *problems = said.join(QStringLiteral(" \u00b7 "));
    return s;
}
