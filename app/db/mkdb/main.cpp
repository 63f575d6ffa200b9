// corvan-mkdb: writes the shipped cellar database, encrypted with the default password: the
// schema, the two DatosPropietario rows and the sixteen Operadores rows.
//
//   corvan-mkdb [--if-missing] <output file>
//   corvan-mkdb --importar [--clave-entrada] VIEJO.mdb NUEVO.db   (see legacy/Orden.h)
//
// With --if-missing an existing output is left exactly as it is: it may be a cellar in use.
//
// The file is written under a temporary name beside the output, checked by reopening it with
// the key, and only then renamed into place, so a failure never leaves a half-written output.
// The password is never printed.
#include "db/Database.h"
#include "db/Schema.h"
#include "legacy/Orden.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

void removeQuietly(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

int fail(const std::filesystem::path& file, const corvan::db::DbError& e,
         const std::filesystem::path& tmp)
{
    std::fprintf(stderr, "corvan-mkdb: %s: %s\n", file.string().c_str(),
                 e.toString().toLocal8Bit().constData());
    removeQuietly(tmp);
    removeQuietly(tmp.string() + "-journal");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace corvan::db;
    if (argc >= 2 && corvan::legacy::esOrdenImportacion({QString::fromLocal8Bit(argv[1])})) {
        QCoreApplication app(argc, argv);
        return corvan::legacy::ejecutarOrdenImportacion(app.arguments().mid(1));
    }
    const bool ifMissing = argc == 3 && std::string_view(argv[1]) == "--if-missing";
    if (argc != 2 && !ifMissing) {
        std::fprintf(stderr, "usage: corvan-mkdb [--if-missing] <output file>\n"
                             "       corvan-mkdb --importar [--clave-entrada] VIEJO.mdb NUEVO.db\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[argc - 1]);
    if (ifMissing && std::filesystem::exists(out))
        return 0;
    const std::filesystem::path tmp = out.string() + ".tmp";
    std::error_code ec;
    if (out.has_parent_path())
        std::filesystem::create_directories(out.parent_path(), ec);
    removeQuietly(tmp);
    removeQuietly(tmp.string() + "-journal");

    const QString tmpName = QString::fromStdString(tmp.string());
    const QString key = QString::fromLatin1(kDefaultKey);
    {
        Database db;
        if (!createCellar(db, tmpName, key))
            return fail(tmp, db.lastError(), tmp);
        db.close();
    }
    {
        Database check;
        if (!openCellar(check, tmpName, key))
            return fail(tmp, check.lastError(), tmp);
        check.close();
    }
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "corvan-mkdb: cannot rename %s to %s: %s\n", tmp.string().c_str(),
                     out.string().c_str(), ec.message().c_str());
        removeQuietly(tmp);
        return 1;
    }
    std::printf("corvan-mkdb: wrote %s (schema version %d)\n", out.string().c_str(), kSchemaVersion);
    return 0;
}
