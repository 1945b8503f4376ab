// The one catalogue against the code: a text handed to translated() (or to Qt's translate
// with literals) that the catalogue lacks stays English in a Chinese window, and nothing
// else would notice.

#include "translations/catalogue.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

using Message = std::pair<QString, QString>; // context, source text

// The value of one C++ string literal's body (no raw strings are used for these).
QString unescaped(QStringView body) {
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] == u'\\' && i + 1 < body.size()) {
            const QChar next = body[++i];
            text += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            text += body[i];
        }
    }
    return text;
}

// Every translated("Context", "text" "more text") call of the sources, literals joined.
std::set<Message> messagesInSources(const QString& root) {
    static const QRegularExpression call(QString::fromLatin1(
        R"re((?:\btranslated|QCoreApplication::translate)\(\s*"([^"]+)"\s*,\s*)re"
        R"re(((?:"(?:[^"\\]|\\.)*"\s*)+)[,)])re"));
    static const QRegularExpression literal(QString::fromLatin1(R"re("((?:[^"\\]|\\.)*)")re"));
    std::set<Message> found;
    for (const char* folder : {"app", "cli", "message", "net", "platform", "settings", "ui"}) {
        QDirIterator files(root + u'/' + QString::fromLatin1(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
                continue;
            }
            const QString source = QString::fromUtf8(file.readAll());
            for (auto calls = call.globalMatch(source); calls.hasNext();) {
                const auto match = calls.next();
                QString text;
                for (auto pieces = literal.globalMatch(match.capturedView(2)); pieces.hasNext();) {
                    text += unescaped(pieces.next().capturedView(1));
                }
                found.emplace(match.captured(1), text);
            }
        }
    }
    return found;
}

// The catalogue's messages with a finished Chinese translation.
std::set<Message> messagesInCatalogue(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::set<Message> translated;
    QString context, source;
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            if (!xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty() &&
                !unfinished) {
                translated.emplace(context, source);
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return translated;
}

TEST(Catalogue, HoldsTheChineseOfEveryTextTheCodeTranslates) {
    const auto used = messagesInSources(QStringLiteral(VANTREL_SOURCE_DIR));
    const auto translated = messagesInCatalogue(QStringLiteral(VANTREL_CATALOGUE));
    // The scan must see the calls at all, or it proves nothing.
    EXPECT_TRUE(used.contains({QStringLiteral("ReplyCheck"), QStringLiteral("%1 is missing")}));
    for (const auto& [context, source] : used) {
        EXPECT_TRUE(translated.contains({context, source}))
            << context.toStdString() << ": \"" << source.toStdString() << "\" has no Chinese";
    }
}

TEST(Catalogue, IsBuiltIntoTheProgramAndAnswersInChinese) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    QTranslator translator;
    ASSERT_TRUE(vantrel::loadChineseCatalogue(translator));
    EXPECT_NE(translator.translate("ReplyCheck", "%1 is missing"), QString());
    // Qt's own, for the menus and dialogs of the windows (qt6-translations-l10n).
    QTranslator qt;
    ASSERT_TRUE(vantrel::loadQtChineseCatalogue(qt));
    EXPECT_EQ(qt.translate("QLineEdit", "&Copy"), QStringLiteral("复制(&C)"));
}

} // namespace
