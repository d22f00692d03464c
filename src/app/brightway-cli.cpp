// brightway-cli: a headless client for scripts, bots and end-to-end tests.
#include "CliClient.h"
#include "ConfigFiles.h"
#include "uKorAppClient.h"
#include "uPathInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Flushes after every write, so each JSON line reaches a pipe or a reading script at once instead
// of waiting in the buffer.
void writeTo(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// Bad arguments or a missing password exit with CliUsage before any network work. Otherwise the
// event loop runs until CliClient emits finished, and that code becomes the exit status.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto err = [](const QByteArray &line) { writeTo(stderr, line); };

    QString error;
    const std::optional<CliOptions> options = parseCliArguments(app.arguments().mid(1), &error);
    if (!options) {
        err("brightway-cli: " + error.toUtf8() + '\n' + cliUsage().toUtf8());
        return CliUsage;
    }

    if (options->help) {
        writeTo(stdout, cliUsage().toUtf8());
        return CliOk;
    }

    QString password;
    if (options->passwordSource == CliOptions::PasswordSource::Stdin) {
        std::string line;
        std::getline(std::cin, line);
        // Only the first line of stdin is read, and carriage returns are removed, so a
        // CRLF-terminated line gives the same password.
        password = QString::fromStdString(line).remove(u'\r');
    } else {
        password = qEnvironmentVariable(options->passwordVariable.toLocal8Bit().constData());
    }
    if (password.isEmpty()) {
        err("brightway-cli: no password given\n");
        return CliUsage;
    }

    if (options->verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("bw.protocol.debug=true"));

    // An explicit --root wins. Otherwise chooseRoot picks from BRIGHTWAY_ROOT, the program's
    // folder and a brightway-trade folder under the generic data location.
    const QString root =
        options->root.isEmpty()
            ? TPathInfo::chooseRoot(
                  {}, qEnvironmentVariable("BRIGHTWAY_ROOT"),
                  QCoreApplication::applicationDirPath(),
                  QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                      .filePath(QStringLiteral("brightway-trade")))
                  .path
            : options->root;
    const TPathInfo paths(root);
    const CliOptions opts = *options;
    // The client gets a factory instead of fixed settings. Each call rereads the configuration
    // file and then applies --host and a positive --port over it; paths is captured by reference
    // and lives until main returns.
    TKorAppClient client([&paths, opts] {
        ServerSettings s = readServerSettings(ProfileFile(paths.ConfigFile()));
        if (!opts.host.isEmpty())
            s.host = opts.host;
        if (opts.port > 0)
            s.port = opts.port;
        return s;
    });

    CliClient cli(
        client, opts, [](const QByteArray &line) { writeTo(stdout, line); }, err);
    QObject::connect(&cli, &CliClient::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    cli.start(password);
    return app.exec();
}
