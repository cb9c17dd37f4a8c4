// cirrane_png_to_pdf IN.png OUT.pdf DPI: one page holding the picture at DPI,
// for the manual's typesetter, which places PDF pictures only. The creation
// date comes from SOURCE_DATE_EPOCH, so a rebuild gives the same bytes.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "tools/cirrane/AtomicFile.h"

namespace
{
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string CreationDate()
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::time_t t = epoch ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10)) : 0;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// groff's PDF reader takes no comments inside a dictionary, and cairo writes
// one after each page's type. Blanks keep every byte offset of the file.
void BlankPageComments(std::string& pdf)
{
    const std::string marker = "/Type /Page %";
    for (size_t at = pdf.find(marker); at != std::string::npos; at = pdf.find(marker, at))
    {
        at += marker.size() - 1;
        while (at < pdf.size() && pdf[at] != '\n')
            pdf[at++] = ' ';
    }
}
}

int main(int argc, char** argv)
{
    if (argc != 4 || std::atof(argv[3]) <= 0.0)
    {
        std::fprintf(stderr, "usage: cirrane_png_to_pdf IN.png OUT.pdf DPI\n");
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cirrane_png_to_pdf: cannot read '%s'\n", argv[1]);
        cairo_surface_destroy(image);
        return 2;
    }
    const double scale = 72.0 / std::atof(argv[3]);  // points per pixel
    const double w = cairo_image_surface_get_width(image) * scale;
    const double h = cairo_image_surface_get_height(image) * scale;

    std::string pdf;
    cairo_surface_t* page = cairo_pdf_surface_create_for_stream(Append, &pdf, w, h);
    cairo_pdf_surface_set_metadata(page, CAIRO_PDF_METADATA_CREATE_DATE, CreationDate().c_str());
    cairo_t* cr = cairo_create(page);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(page);
    const bool drawn = cairo_surface_status(page) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    cairo_surface_destroy(image);

    BlankPageComments(pdf);
    std::string error;
    if (!drawn || !WriteFileAtomically(argv[2], pdf.data(), pdf.size(), error))
    {
        std::fprintf(stderr, "cirrane_png_to_pdf: %s\n", drawn ? error.c_str() : "cannot draw the page");
        return 1;
    }
    return 0;
}
