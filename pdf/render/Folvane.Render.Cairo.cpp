/*
 * Defines, under Cairo's own names and signatures, the functions the drawing code calls, so that
 * callers include cairo.h as usual and notice nothing of the late loading. A call enters the
 * forwarding function made from the table at the end, which has Entry look its name up in the one
 * library handle that Cairo() holds, and then passes the arguments on. The handle is the state all
 * entries share. No set-up call is needed, since whichever function is called first opens the
 * library.
 */
#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.LateLibrary.h"

#include <cairo.h>


// Cairo is loaded when the first page is drawn, not with the program: it and the libraries it
// pulls in (pixman, the X render extensions) would cost every start, and most commands draw
// nothing. The device calls the entry points below by their Cairo names; each forwards to the
// library's own, bound at its first call. The program is not linked with Cairo, so these names
// stay inside it and a library that brings its own Cairo still calls the real one.

namespace {

// The versioned name is the one a plain runtime installation provides; libcairo.so without the
// number usually comes with the development package. The 2 is the binary interface version, which
// has to agree with the cairo.h compiled against, as types and structures such as cairo_matrix_t
// are taken from there.
constexpr char kCairoFile[] = "libcairo.so.2";

// The library, loaded once.
const TFvLateLibrary& Cairo()
{
  // A local static is initialised when control first passes here, and the language makes other
  // threads wait until that is finished, so pages drawn in parallel share one handle. Whatever
  // handle the first opening returned is kept; later calls do not open the library again.
  static const TFvLateLibrary cairo = FvOpenLateLibrary(kCairoFile);
  return cairo;
}

// The library's entry point AName; raises EpdfError when the library cannot be loaded or lacks it.
template <typename F>
F Entry(const char* AName)
{
  // F cannot be deduced from the name, so the caller has to state it, and nothing at run time
  // compares it with the symbol found: a wrong type would call the function with the wrong
  // arguments. A failure surfaces as an EpdfError from within the Cairo call itself, whereas Cairo
  // reports its own errors through a status. The German prefix says that rendering is not
  // available.
  return FvLateEntry<F, EpdfError>(Cairo(), kCairoFile, AName, QStringLiteral("Darstellung nicht verfügbar: "));
}

}  // namespace

// PARAMS and ARGS bring their own parentheses, which keep their commas from splitting them into
// further macro arguments: for cairo_line_to they are (cairo_t* cr, double x, double y) and (cr,
// x, y). ARGS must keep the order of PARAMS, because two swapped doubles would still compile and
// draw in the wrong place. The macro is used outside the unnamed namespace, as the functions must
// be visible to the other units.
#define FV_CAIRO(RET, NAME, PARAMS, ARGS) FV_LATE_FORWARD(Entry, RET, NAME, PARAMS, ARGS)

// The table is in alphabetical order. A Cairo function newly used elsewhere needs its line here,
// or the program does not link. Return type and parameter types must match cairo.h exactly,
// otherwise the line does not define the function that callers name. Forwarding leaves Cairo's
// ownership rules as they are: cairo_image_surface_create_for_data does not copy the pixels, so
// the buffer must outlive the surface, and cairo_get_group_target returns a surface the caller
// does not own. Code that writes pixels directly calls cairo_surface_flush before and
// cairo_surface_mark_dirty_rectangle after.
FV_CAIRO(void, cairo_clip, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_clip_extents, (cairo_t* cr, double* x1, double* y1, double* x2, double* y2), (cr, x1, y1, x2, y2))
FV_CAIRO(void, cairo_clip_preserve, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_close_path, (cairo_t* cr), (cr))
FV_CAIRO(cairo_t*, cairo_create, (cairo_surface_t* target), (target))
FV_CAIRO(void, cairo_curve_to, (cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3),
         (cr, x1, y1, x2, y2, x3, y3))
FV_CAIRO(void, cairo_destroy, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_fill, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_fill_preserve, (cairo_t* cr), (cr))
FV_CAIRO(cairo_surface_t*, cairo_get_group_target, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_identity_matrix, (cairo_t* cr), (cr))
FV_CAIRO(cairo_surface_t*, cairo_image_surface_create_for_data,
         (unsigned char* data, cairo_format_t format, int width, int height, int stride),
         (data, format, width, height, stride))
FV_CAIRO(unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* surface), (surface))
FV_CAIRO(cairo_format_t, cairo_image_surface_get_format, (cairo_surface_t* surface), (surface))
FV_CAIRO(int, cairo_image_surface_get_height, (cairo_surface_t* surface), (surface))
FV_CAIRO(int, cairo_image_surface_get_stride, (cairo_surface_t* surface), (surface))
FV_CAIRO(int, cairo_image_surface_get_width, (cairo_surface_t* surface), (surface))
FV_CAIRO(void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y))
FV_CAIRO(void, cairo_mask, (cairo_t* cr, cairo_pattern_t* pattern), (cr, pattern))
FV_CAIRO(void, cairo_mask_surface, (cairo_t* cr, cairo_surface_t* surface, double surface_x, double surface_y),
         (cr, surface, surface_x, surface_y))
FV_CAIRO(void, cairo_matrix_init,
         (cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0, double y0),
         (matrix, xx, yx, xy, yy, x0, y0))
FV_CAIRO(void, cairo_matrix_init_scale, (cairo_matrix_t* matrix, double sx, double sy), (matrix, sx, sy))
FV_CAIRO(cairo_status_t, cairo_matrix_invert, (cairo_matrix_t* matrix), (matrix))
FV_CAIRO(void, cairo_matrix_translate, (cairo_matrix_t* matrix, double tx, double ty), (matrix, tx, ty))
FV_CAIRO(void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y))
FV_CAIRO(void, cairo_new_path, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_paint, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_paint_with_alpha, (cairo_t* cr, double alpha), (cr, alpha))
FV_CAIRO(void, cairo_pattern_add_color_stop_rgba,
         (cairo_pattern_t* pattern, double offset, double red, double green, double blue, double alpha),
         (pattern, offset, red, green, blue, alpha))
FV_CAIRO(cairo_pattern_t*, cairo_pattern_create_for_surface, (cairo_surface_t* surface), (surface))
FV_CAIRO(cairo_pattern_t*, cairo_pattern_create_linear, (double x0, double y0, double x1, double y1), (x0, y0, x1, y1))
FV_CAIRO(cairo_pattern_t*, cairo_pattern_create_radial,
         (double cx0, double cy0, double radius0, double cx1, double cy1, double radius1),
         (cx0, cy0, radius0, cx1, cy1, radius1))
FV_CAIRO(void, cairo_pattern_destroy, (cairo_pattern_t* pattern), (pattern))
FV_CAIRO(void, cairo_pattern_set_extend, (cairo_pattern_t* pattern, cairo_extend_t extend), (pattern, extend))
FV_CAIRO(void, cairo_pattern_set_filter, (cairo_pattern_t* pattern, cairo_filter_t filter), (pattern, filter))
FV_CAIRO(void, cairo_pattern_set_matrix, (cairo_pattern_t* pattern, const cairo_matrix_t* matrix), (pattern, matrix))
FV_CAIRO(cairo_status_t, cairo_pattern_status, (cairo_pattern_t* pattern), (pattern))
FV_CAIRO(void, cairo_pop_group_to_source, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_push_group, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_rectangle, (cairo_t* cr, double x, double y, double width, double height),
         (cr, x, y, width, height))
FV_CAIRO(void, cairo_restore, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_save, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_set_antialias, (cairo_t* cr, cairo_antialias_t antialias), (cr, antialias))
FV_CAIRO(void, cairo_set_dash, (cairo_t* cr, const double* dashes, int num_dashes, double offset),
         (cr, dashes, num_dashes, offset))
FV_CAIRO(void, cairo_set_fill_rule, (cairo_t* cr, cairo_fill_rule_t fill_rule), (cr, fill_rule))
FV_CAIRO(void, cairo_set_line_cap, (cairo_t* cr, cairo_line_cap_t line_cap), (cr, line_cap))
FV_CAIRO(void, cairo_set_line_join, (cairo_t* cr, cairo_line_join_t line_join), (cr, line_join))
FV_CAIRO(void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width))
FV_CAIRO(void, cairo_set_matrix, (cairo_t* cr, const cairo_matrix_t* matrix), (cr, matrix))
FV_CAIRO(void, cairo_set_miter_limit, (cairo_t* cr, double limit), (cr, limit))
FV_CAIRO(void, cairo_set_operator, (cairo_t* cr, cairo_operator_t op), (cr, op))
FV_CAIRO(void, cairo_set_source, (cairo_t* cr, cairo_pattern_t* source), (cr, source))
FV_CAIRO(void, cairo_set_source_rgba, (cairo_t* cr, double red, double green, double blue, double alpha),
         (cr, red, green, blue, alpha))
FV_CAIRO(cairo_status_t, cairo_status, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_stroke_preserve, (cairo_t* cr), (cr))
FV_CAIRO(void, cairo_surface_destroy, (cairo_surface_t* surface), (surface))
FV_CAIRO(void, cairo_surface_flush, (cairo_surface_t* surface), (surface))
FV_CAIRO(void, cairo_surface_get_device_offset, (cairo_surface_t* surface, double* x_offset, double* y_offset),
         (surface, x_offset, y_offset))
FV_CAIRO(void, cairo_surface_get_device_scale, (cairo_surface_t* surface, double* x_scale, double* y_scale),
         (surface, x_scale, y_scale))
FV_CAIRO(cairo_surface_type_t, cairo_surface_get_type, (cairo_surface_t* surface), (surface))
FV_CAIRO(void, cairo_surface_mark_dirty_rectangle, (cairo_surface_t* surface, int x, int y, int width, int height),
         (surface, x, y, width, height))

#undef FV_CAIRO
