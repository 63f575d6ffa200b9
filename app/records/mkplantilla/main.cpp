// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-mkplantilla: writes the plain spreadsheet template General.xlsx of the records export:
// one sheet, a bold header row and the grid's column widths, nothing else. A cellar may replace
// the file with its own.
//
//   corvan-mkplantilla [--if-missing] <output file>
//
// With --if-missing an existing output is left as it is. The file is written under a temporary
// name and renamed into place, so a failure never leaves a half-written output.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Holds the parts of a minimal workbook as constant XML texts and packs them into a zip archive
// with libzip. The parts refer to each other by path and relationship id, so renaming one means
// changing its content type entry, the relationship that targets it and the list in main(). main()
// settles the output path, adds each part to a temporary archive, lets zip_close() write it and
// then renames it. It returns 0 on success or when an existing file is kept, 1 when a step fails
// and 2 for a wrong command line.
constexpr char kTipos[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

// This is where a reader starts: the package relationship leads to the workbook, with a target
// relative to the package root.
constexpr char kRelsPaquete[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The sheet is tied to its part only by r:id, which must match the Id of the worksheet
// relationship in kRelsLibro.
constexpr char kLibro[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Registros" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

// Targets here are relative to the workbook's folder, so "worksheets/sheet1.xml" means
// xl/worksheets/sheet1.xml.
constexpr char kRelsLibro[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// Style 0: the default; style 1: bold, for the header row.
constexpr char kEstilos[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The grid's widths (1500, 2000, 1500, 1000, 2000 twips) in character widths.
constexpr char kHoja[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<cols><col min="1" max="1" width="15" customWidth="1"/><col min="2" max="2" width="20" customWidth="1"/>)"
    R"(<col min="3" max="3" width="15" customWidth="1"/><col min="4" max="4" width="10" customWidth="1"/>)"
    R"(<col min="5" max="5" width="20" customWidth="1"/></cols>)"
    R"(<sheetData><row r="1"><c r="A1" s="1"/><c r="B1" s="1"/><c r="C1" s="1"/><c r="D1" s="1"/><c r="E1" s="1"/></row></sheetData>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
    R"(</worksheet>)";

// The error code is ignored: a file that does not exist is no problem, and on the failure paths
// the original error has already been printed.
void quitar(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

} // namespace

int main(int argc, char** argv)
{
    // The option counts only as the first of two arguments. With two arguments and any other first
    // word, the usage text is printed.
    const bool siFalta = argc == 3 && std::string_view(argv[1]) == "--if-missing";
    if (argc != 2 && !siFalta) {
        std::fprintf(stderr, "usage: corvan-mkplantilla [--if-missing] <output file>\n");
        return 2;
    }
    // The output is the last argument in both forms. Making it absolute gives even a bare file
    // name a parent folder.
    const std::filesystem::path salida = std::filesystem::absolute(argv[argc - 1]);
    if (siFalta && std::filesystem::exists(salida))
        return 0;
    std::error_code ec;
    // The result is not checked here; a folder that could not be made shows up as an error when
    // the archive is opened or written.
    if (salida.has_parent_path())
        std::filesystem::create_directories(salida.parent_path(), ec);
    // The temporary file sits beside the output, as in General.xlsx.tmp for General.xlsx, so the
    // rename stays within one folder.
    const std::filesystem::path temporal = salida.string() + ".tmp";
    // ZIP_EXCL makes zip_open() fail if the file exists, so a leftover from an interrupted run has
    // to go first.
    quitar(temporal);

    int error = 0;
    zip_t* z = zip_open(temporal.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z) {
        std::fprintf(stderr, "corvan-mkplantilla: cannot create %s (libzip error %d)\n", temporal.c_str(), error);
        return 1;
    }
    const std::vector<std::pair<const char*, std::string_view>> partes = {
        {"[Content_Types].xml", kTipos}, {"_rels/.rels", kRelsPaquete},
        {"xl/workbook.xml", kLibro},     {"xl/_rels/workbook.xml.rels", kRelsLibro},
        {"xl/styles.xml", kEstilos},     {"xl/worksheets/sheet1.xml", kHoja},
    };
    for (const auto& [nombre, texto] : partes) {
        // With 0 as the last argument libzip neither copies nor frees the buffer, and reads it
        // only in zip_close(). That works because the texts are static constants; a local string
        // would have to live until then.
        zip_source_t* fuente = zip_source_buffer(z, texto.data(), texto.size(), 0);
        if (!fuente || zip_file_add(z, nombre, fuente, ZIP_FL_ENC_UTF_8) < 0) {
            std::fprintf(stderr, "corvan-mkplantilla: %s: %s\n", nombre, zip_strerror(z));
            // zip_file_add() takes over the source only when it succeeds, so after a failure it
            // must be freed here.
            if (fuente)
                zip_source_free(fuente);
            zip_discard(z);
            quitar(temporal);
            return 1;
        }
    }
    // The archive is actually written at this point, so disk errors appear here. A failed
    // zip_close() leaves the handle open, and zip_discard() is needed to release it.
    if (zip_close(z) != 0) {
        std::fprintf(stderr, "corvan-mkplantilla: %s: %s\n", temporal.c_str(), zip_strerror(z));
        zip_discard(z);
        quitar(temporal);
        return 1;
    }
    // An existing output is replaced in this step; until then it has not been touched, whatever
    // failed before.
    std::filesystem::rename(temporal, salida, ec);
    if (ec) {
        std::fprintf(stderr, "corvan-mkplantilla: cannot rename to %s: %s\n", salida.c_str(), ec.message().c_str());
        quitar(temporal);
        return 1;
    }
    return 0;
}
