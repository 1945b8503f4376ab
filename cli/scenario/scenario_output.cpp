#include "cli/scenario/scenario_output.h"

#include "cli/common/recorded_request.h"
#include "cli/common/report.h"
#include "cli/common/report_file.h"
#include "cli/common/terminal_text.h"
#include "message/system_text.h"
#include "platform/user_text.h"

#include <QBuffer>
#include <QDateTime>
#include <QString>
#include <QSysInfo>
#include <QXmlStreamWriter>

#include <cstdio>

namespace vantrel::cli {

namespace {

// Of a request, enough to see what went out; a body file can be large.
constexpr std::size_t kShownRequestBytes = 4096;

const char* verdictWord(StepVerdict verdict) {
    switch (verdict) {
    case StepVerdict::Passed:
        return "PASS ";
    case StepVerdict::Failed:
        return "FAIL ";
    case StepVerdict::Error:
        return "ERROR";
    case StepVerdict::Skipped:
        return "SKIP ";
    }
    return "";
}

std::string seconds(std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(time.count()) / 1e6);
    return text;
}

// Line by line, indented, each made one honest line of the terminal.
void printLines(std::string_view text, std::string_view indent, std::ostream& out) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        out << indent << visibleControls(systemFromUtf8(line)) << '\n';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// The request as it went out, less the secrets it carried: a report outlives the run.
std::string shownRequest(const std::string& sent) {
    const auto request = withSecretsBlanked(sent);
    if (request.size() <= kShownRequestBytes) {
        return request;
    }
    // The request's own bytes stay outside the translated text: they are shown exactly.
    return request.substr(0, kShownRequestBytes) + "\n" +
           translated("ScenarioOutput", "... (%1 bytes in all)")(request.size());
}

struct Counts {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
};

Counts countOf(const ScenarioResult& result) {
    Counts counts;
    if (result.fileError) {
        counts.tests = 1;
        counts.errors = 1;
        return counts;
    }
    for (const auto& step : result.steps) {
        ++counts.tests;
        counts.failures += step.verdict == StepVerdict::Failed ? 1 : 0;
        counts.errors += step.verdict == StepVerdict::Error ? 1 : 0;
        counts.skipped += step.verdict == StepVerdict::Skipped ? 1 : 0;
    }
    return counts;
}

// XML 1.0 has no place for most control characters, which a server's text can hold:
// they are written as visible escapes instead, and bytes that are not UTF-8 as U+FFFD.
QString xmlSafe(std::string_view utf8) {
    const auto text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const auto code = c.unicode();
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
            code == 0xFFFF) {
            safe += QStringLiteral("\\x") +
                    QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            safe += c;
        }
    }
    return safe;
}

void writeAttribute(QXmlStreamWriter& xml, const char* name, std::string_view value) {
    xml.writeAttribute(QString::fromLatin1(name), xmlSafe(value));
}

void writeCounts(QXmlStreamWriter& xml, const Counts& counts) {
    writeAttribute(xml, "tests", std::to_string(counts.tests));
    writeAttribute(xml, "failures", std::to_string(counts.failures));
    writeAttribute(xml, "errors", std::to_string(counts.errors));
    writeAttribute(xml, "skipped", std::to_string(counts.skipped));
}

std::string details(const StepResult& step) {
    std::string text;
    for (const auto& failure : step.failures) {
        text += failure + "\n";
    }
    for (const auto& note : step.notes) {
        text += note + "\n";
    }
    if (step.verdict == StepVerdict::Failed) {
        text += translated("ScenarioOutput", "reply: %1")(quotedBody(step.reply)) + "\n";
    }
    if (!step.plainPush.empty()) {
        text += translated("ScenarioOutput", "push before encryption:")() + "\n" + step.plainPush +
                "\n";
    }
    if (!step.request.empty()) {
        text +=
            translated("ScenarioOutput", "request:")() + "\n" + shownRequest(step.request) + "\n";
    }
    return text;
}

void writeSuite(QXmlStreamWriter& xml, const ScenarioResult& result) {
    xml.writeStartElement("testsuite");
    writeAttribute(xml, "name", result.name);
    writeCounts(xml, countOf(result));
    writeAttribute(xml, "time", seconds(result.time));
    writeAttribute(xml, "timestamp", result.started);
    xml.writeAttribute(QStringLiteral("hostname"), QSysInfo::machineHostName());
    writeAttribute(xml, "file", result.file);
    if (result.fileError) {
        // Case names and types are what CI tools key on: the same in every language.
        xml.writeStartElement("testcase");
        writeAttribute(xml, "name", "scenario file");
        writeAttribute(xml, "classname", result.name);
        writeAttribute(xml, "time", "0.000");
        xml.writeStartElement("error");
        writeAttribute(xml, "message", result.fileError->text());
        writeAttribute(xml, "type", "scenario file");
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (const auto& step : result.steps) {
        xml.writeStartElement("testcase");
        writeAttribute(xml, "name", step.name);
        writeAttribute(xml, "classname", result.name);
        writeAttribute(xml, "time", seconds(step.time));
        writeAttribute(xml, "file", result.file);
        writeAttribute(xml, "line", std::to_string(step.line));
        const char* element = step.verdict == StepVerdict::Failed    ? "failure"
                              : step.verdict == StepVerdict::Error   ? "error"
                              : step.verdict == StepVerdict::Skipped ? "skipped"
                                                                     : nullptr;
        if (element != nullptr) {
            xml.writeStartElement(element);
            writeAttribute(xml, "message", step.failures.empty() ? "" : step.failures.front());
            if (step.verdict == StepVerdict::Skipped) {
                xml.writeEndElement();
            } else {
                writeAttribute(xml, "type",
                               step.verdict == StepVerdict::Failed ? "expectation" : "unreachable");
                xml.writeCharacters(xmlSafe(details(step)));
                xml.writeEndElement();
            }
        }
        if (!step.notes.empty() || !step.apiCalls.empty()) {
            // What did not fail the step (a check's warnings, a late delivery) and what the
            // server did through the API meanwhile are still shown beside it by CI tools.
            std::string notes;
            for (const auto& note : step.notes) {
                notes += note + "\n";
            }
            if (!step.apiCalls.empty()) {
                notes += translated("ScenarioOutput", "API calls:")() + "\n";
                for (const auto& call : step.apiCalls) {
                    notes += "  " + call + "\n";
                }
            }
            xml.writeTextElement(QStringLiteral("system-out"), xmlSafe(notes));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

void printScenarioStart(const Scenario& scenario, std::ostream& out) {
    // The file's path is in the system code page, the rest of the line UTF-8.
    const auto file = utf8FromSystem(scenario.file);
    const auto url = visibleControls(scenario.url);
    out << systemFromUtf8(scenario.steps.size() == 1
                              ? translated("ScenarioOutput", "scenario %1 (%2): 1 step to %3")(
                                    scenario.name, file, url)
                              : translated("ScenarioOutput", "scenario %1 (%2): %3 steps to %4")(
                                    scenario.name, file, scenario.steps.size(), url))
        << '\n';
}

void printStep(const StepResult& step, std::ostream& out) {
    out << verdictWord(step.verdict) << "  " << visibleControls(systemFromUtf8(step.name));
    if (step.verdict != StepVerdict::Skipped) {
        out << "  " << milliseconds(step.time);
    }
    out << '\n';
    if (step.verdict != StepVerdict::Passed || !step.notes.empty()) {
        printLines(details(step), "       ", out);
    }
    out.flush();
}

void printScenarioEnd(const ScenarioResult& result, std::ostream& out) {
    const auto counts = countOf(result);
    out << systemFromUtf8(translated("ScenarioOutput", "%1 passed, %2 failed, %3 could not run, %4 "
                                                       "skipped (%5)")(
               counts.tests - counts.failures - counts.errors - counts.skipped, counts.failures,
               counts.errors, counts.skipped, milliseconds(result.time)))
        << '\n';
}

std::optional<std::string> writeJUnit(const std::vector<ScenarioResult>& results,
                                      const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("testsuites");
    writeAttribute(xml, "name", "vantrel-send");
    Counts all;
    std::chrono::microseconds time{};
    for (const auto& result : results) {
        const auto counts = countOf(result);
        all.tests += counts.tests;
        all.failures += counts.failures;
        all.errors += counts.errors;
        all.skipped += counts.skipped;
        time += result.time;
    }
    writeCounts(xml, all);
    writeAttribute(xml, "time", seconds(time));
    for (const auto& result : results) {
        writeSuite(xml, result);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return writeReportFile(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        "--junit");
}

} // namespace vantrel::cli
