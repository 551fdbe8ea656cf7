/*
 * Redirects plain calls to the engine's C functions into a table of function pointers. One list of
 * names feeds the table's type here and the loader in WebKitFunctions.cpp, and a define per name
 * then turns the ordinary spelling of a call into a read of the matching table member. The order
 * matters: the engine's headers come first, so that their declarations keep the real names, then
 * the table, then the defines. Calls are valid once webKitLibrary().available() has succeeded,
 * which WebEngine::shared() checks before it touches the engine.
 */
#pragma once
// The web engine's functions (WebKitGTK with GTK, GDK and JavaScriptCore), called through a table
// filled when the engine is first started (WebEngine::shared()), not linked into the program: a
// launch that shows no web page loads none of the engine's libraries (see SharedLibrary.h).
//
// Included after the engine's headers by the web view's sources only; the defines below make
// their calls, the engine's own macros included, go through the table.

#include <webkit2/webkit2.h>

#include "platform/foundation/LazySymbols.h"

// The names are sorted, and the defines below follow the same order. A new function needs an entry
// in both places: with the entry alone its calls still refer to the library's symbol and fail to
// link, and with the define alone they name a table member that does not exist. Do not put a //
// comment inside the list: the backslashes join the lines before comments are removed, so it would
// swallow the entries after it. The last entry has no backslash.
#define CC_WEBKIT_FUNCTIONS(X)                                                                     \
    X(gdk_display_get_default)                                                                     \
    X(gdk_display_get_default_seat)                                                                \
    X(gdk_event_free)                                                                              \
    X(gdk_event_new)                                                                               \
    X(gdk_event_set_device)                                                                        \
    X(gdk_keymap_get_entries_for_keyval)                                                           \
    X(gdk_keymap_get_for_display)                                                                  \
    X(gdk_seat_get_keyboard)                                                                       \
    X(gdk_seat_get_pointer)                                                                        \
    X(gdk_unicode_to_keyval)                                                                       \
    X(gdk_window_get_type)                                                                         \
    X(gtk_container_add)                                                                           \
    X(gtk_container_get_type)                                                                      \
    X(gtk_init_check)                                                                              \
    X(gtk_main_do_event)                                                                           \
    X(gtk_offscreen_window_new)                                                                    \
    X(gtk_widget_destroy)                                                                          \
    X(gtk_widget_draw)                                                                             \
    X(gtk_widget_get_type)                                                                         \
    X(gtk_widget_get_window)                                                                       \
    X(gtk_widget_grab_focus)                                                                       \
    X(gtk_widget_set_size_request)                                                                 \
    X(gtk_widget_show_all)                                                                         \
    X(gtk_window_get_type)                                                                         \
    X(gtk_window_resize)                                                                           \
    X(jsc_value_is_array)                                                                          \
    X(jsc_value_is_boolean)                                                                        \
    X(jsc_value_is_function)                                                                       \
    X(jsc_value_is_null)                                                                           \
    X(jsc_value_is_number)                                                                         \
    X(jsc_value_is_object)                                                                         \
    X(jsc_value_is_string)                                                                         \
    X(jsc_value_is_undefined)                                                                      \
    X(jsc_value_object_enumerate_properties)                                                       \
    X(jsc_value_object_get_property)                                                               \
    X(jsc_value_object_get_property_at_index)                                                      \
    X(jsc_value_to_boolean)                                                                        \
    X(jsc_value_to_double)                                                                         \
    X(jsc_value_to_string)                                                                         \
    X(webkit_file_chooser_request_cancel)                                                          \
    X(webkit_navigation_action_get_frame_name)                                                     \
    X(webkit_navigation_action_get_navigation_type)                                                \
    X(webkit_navigation_action_get_request)                                                        \
    X(webkit_navigation_action_is_user_gesture)                                                    \
    X(webkit_navigation_policy_decision_get_navigation_action)                                     \
    X(webkit_navigation_policy_decision_get_type)                                                  \
    X(webkit_permission_request_deny)                                                              \
    X(webkit_policy_decision_ignore)                                                               \
    X(webkit_policy_decision_use)                                                                  \
    X(webkit_response_policy_decision_get_type)                                                    \
    X(webkit_response_policy_decision_is_mime_type_supported)                                      \
    X(webkit_script_dialog_close)                                                                  \
    X(webkit_script_dialog_confirm_set_confirmed)                                                  \
    X(webkit_script_dialog_get_dialog_type)                                                        \
    X(webkit_script_dialog_get_message)                                                            \
    X(webkit_script_dialog_prompt_get_default_text)                                                \
    X(webkit_script_dialog_prompt_set_text)                                                        \
    X(webkit_script_dialog_ref)                                                                    \
    X(webkit_script_dialog_unref)                                                                  \
    X(webkit_settings_set_allow_file_access_from_file_urls)                                        \
    X(webkit_settings_set_allow_universal_access_from_file_urls)                                   \
    X(webkit_settings_set_enable_developer_extras)                                                 \
    X(webkit_settings_set_enable_media_stream)                                                     \
    X(webkit_settings_set_enable_smooth_scrolling)                                                 \
    X(webkit_settings_set_enable_webaudio)                                                         \
    X(webkit_settings_set_enable_webgl)                                                            \
    X(webkit_settings_set_enable_webrtc)                                                           \
    X(webkit_settings_set_enable_write_console_messages_to_stdout)                                 \
    X(webkit_settings_set_hardware_acceleration_policy)                                            \
    X(webkit_settings_set_javascript_can_access_clipboard)                                         \
    X(webkit_settings_set_javascript_can_open_windows_automatically)                               \
    X(webkit_uri_request_get_http_method)                                                          \
    X(webkit_uri_request_get_uri)                                                                  \
    X(webkit_user_content_filter_store_get_type)                                                   \
    X(webkit_user_content_filter_store_new)                                                        \
    X(webkit_user_content_filter_store_save)                                                       \
    X(webkit_user_content_filter_store_save_finish)                                                \
    X(webkit_user_content_manager_add_filter)                                                      \
    X(webkit_user_content_manager_new)                                                             \
    X(webkit_user_content_manager_remove_all_filters)                                              \
    X(webkit_web_context_get_website_data_manager)                                                 \
    X(webkit_web_context_new_ephemeral)                                                            \
    X(webkit_web_context_set_cache_model)                                                          \
    X(webkit_web_context_set_sandbox_enabled)                                                      \
    X(webkit_web_context_set_spell_checking_enabled)                                               \
    X(webkit_web_view_can_go_back)                                                                 \
    X(webkit_web_view_evaluate_javascript)                                                         \
    X(webkit_web_view_evaluate_javascript_finish)                                                  \
    X(webkit_web_view_execute_editing_command)                                                     \
    X(webkit_web_view_execute_editing_command_with_argument)                                       \
    X(webkit_web_view_get_estimated_load_progress)                                                 \
    X(webkit_web_view_get_settings)                                                                \
    X(webkit_web_view_get_title)                                                                   \
    X(webkit_web_view_get_type)                                                                    \
    X(webkit_web_view_get_uri)                                                                     \
    X(webkit_web_view_get_zoom_level)                                                              \
    X(webkit_web_view_go_back)                                                                     \
    X(webkit_web_view_is_loading)                                                                  \
    X(webkit_web_view_load_html)                                                                   \
    X(webkit_web_view_load_uri)                                                                    \
    X(webkit_web_view_reload)                                                                      \
    X(webkit_web_view_set_zoom_level)                                                              \
    X(webkit_web_view_stop_loading)                                                                \
    X(webkit_website_data_manager_clear)                                                           \
    X(webkit_website_data_manager_clear_finish)                                                    \
    X(webkit_website_data_manager_get_type)

namespace ui {

// Has to stand before the defines. With them in force, a name passed through the list could be
// replaced by its table expression before it became a member's name.
CC_LAZY_TABLE(WebKitFunctions, CC_WEBKIT_FUNCTIONS)
extern WebKitFunctions webKitFunctions;

// The engine's libraries, opened and the table filled on the first available().
ns::SharedLibrary& webKitLibrary();

}  // namespace ui

// WebKitFunctions.cpp fills the table by the functions' own names, so it does without the defines
// (and is compiled on its own in batched builds).
#ifndef CC_WEBKIT_FUNCTIONS_TABLE
#define gdk_display_get_default (::ui::webKitFunctions.gdk_display_get_default)
// These defines take no parameters, so a name is replaced when its address is taken as well as
// when it is called. The preprocessor does not expand a name again inside its own replacement,
// which is why the member can share the function's name. The leading :: makes the expression work
// from inside other namespaces, and the parentheses keep it one operand. The seat belongs to the
// display and is not released by the caller.
#define gdk_display_get_default_seat (::ui::webKitFunctions.gdk_display_get_default_seat)
// Also drops a reference on the window stored in the event, so whoever fills in that field by hand
// must take a reference first.
#define gdk_event_free (::ui::webKitFunctions.gdk_event_free)
// Returns a zeroed event of the given type, whose fields the caller fills in. It is allocated by
// GDK and goes back through gdk_event_free(), not g_free().
#define gdk_event_new (::ui::webKitFunctions.gdk_event_new)
// An event built by hand names no device, and GTK complains about input events without one. A key
// event takes the seat's keyboard, a mouse event its pointer.
#define gdk_event_set_device (::ui::webKitFunctions.gdk_event_set_device)
// One key symbol may be produced by several keys, so the result is an array, which the caller
// releases with g_free(). It returns FALSE when no key of the layout produces the symbol, and a
// caller needs some answer for that case.
#define gdk_keymap_get_entries_for_keyval (::ui::webKitFunctions.gdk_keymap_get_entries_for_keyval)
#define gdk_keymap_get_for_display (::ui::webKitFunctions.gdk_keymap_get_for_display)
// The keyboard and the pointer belong to the seat; neither is released by the caller.
#define gdk_seat_get_keyboard (::ui::webKitFunctions.gdk_seat_get_keyboard)
#define gdk_seat_get_pointer (::ui::webKitFunctions.gdk_seat_get_pointer)
// Characters without a key symbol of their own come back as the code point plus 0x01000000: U+0041
// gives 0x41, while U+1F600 gives 0x0101F600.
#define gdk_unicode_to_keyval (::ui::webKitFunctions.gdk_unicode_to_keyval)
// The _get_type functions are seldom written out in calls. GObject's cast and check macros, such
// as GDK_WINDOW(), expand to them at the place of use, where these defines already apply. A cast
// to a further type therefore needs that type's function in the list too.
#define gdk_window_get_type (::ui::webKitFunctions.gdk_window_get_type)
// A new widget starts with a floating reference, which the container takes over, so the caller
// does not release the widget after adding it.
#define gtk_container_add (::ui::webKitFunctions.gtk_container_add)
#define gtk_container_get_type (::ui::webKitFunctions.gtk_container_get_type)
// WebEngine::start() calls this before any other function of the table.
#define gtk_init_check (::ui::webKitFunctions.gtk_init_check)
// Hands one event to GTK as its own main loop would. The caller still owns the event and frees it
// afterwards. gtk_main() itself is not in the list, because GLibPump turns the loop.
#define gtk_main_do_event (::ui::webKitFunctions.gtk_main_do_event)
// GTK keeps its own reference to a top-level window such as this one, so the window goes away
// through gtk_widget_destroy() and not by dropping a reference.
#define gtk_offscreen_window_new (::ui::webKitFunctions.gtk_offscreen_window_new)
#define gtk_widget_destroy (::ui::webKitFunctions.gtk_widget_destroy)
// Paints the widget into a cairo context of the caller's choice, with the widget's top left corner
// at the context's origin.
#define gtk_widget_draw (::ui::webKitFunctions.gtk_widget_draw)
#define gtk_widget_get_type (::ui::webKitFunctions.gtk_widget_get_type)
// Null until the widget is realized, so it is of use after the widget has been shown. The window
// belongs to the widget.
#define gtk_widget_get_window (::ui::webKitFunctions.gtk_widget_get_window)
#define gtk_widget_grab_focus (::ui::webKitFunctions.gtk_widget_grab_focus)
// Sets a minimum, not the final size: the widget may be given more room than it asks for.
#define gtk_widget_set_size_request (::ui::webKitFunctions.gtk_widget_set_size_request)
// Shows the children as well, so the content has to be added before this call or be shown
// separately.
#define gtk_widget_show_all (::ui::webKitFunctions.gtk_widget_show_all)
#define gtk_window_get_type (::ui::webKitFunctions.gtk_window_get_type)
#define gtk_window_resize (::ui::webKitFunctions.gtk_window_resize)
// These tests overlap. Arrays and functions are objects in JavaScript, so jsc_value_is_object() is
// true for them too, and code that sorts values by kind has to ask for arrays and functions first.
// Null and undefined are two separate answers.
#define jsc_value_is_array (::ui::webKitFunctions.jsc_value_is_array)
#define jsc_value_is_boolean (::ui::webKitFunctions.jsc_value_is_boolean)
#define jsc_value_is_function (::ui::webKitFunctions.jsc_value_is_function)
#define jsc_value_is_null (::ui::webKitFunctions.jsc_value_is_null)
#define jsc_value_is_number (::ui::webKitFunctions.jsc_value_is_number)
#define jsc_value_is_object (::ui::webKitFunctions.jsc_value_is_object)
#define jsc_value_is_string (::ui::webKitFunctions.jsc_value_is_string)
#define jsc_value_is_undefined (::ui::webKitFunctions.jsc_value_is_undefined)
// Returns a null-terminated array of names for g_strfreev(), or null when there is nothing to
// enumerate. Code that walks the names must allow for the null.
#define jsc_value_object_enumerate_properties (::ui::webKitFunctions.jsc_value_object_enumerate_properties)
// Returns a new reference that the caller drops with g_object_unref(). The list has no function
// for an array's length; it can be read here as the property "length".
#define jsc_value_object_get_property (::ui::webKitFunctions.jsc_value_object_get_property)
// Indexes start at 0. Past the end the result is a value holding undefined, not a null pointer,
// and it has to be released like the others.
#define jsc_value_object_get_property_at_index (::ui::webKitFunctions.jsc_value_object_get_property_at_index)
// The conversions follow JavaScript's rules and do not require a matching type: the text "12"
// becomes the number 12, the text "abc" becomes NaN, and 0 and the empty text count as false. Test
// the type first where that difference matters.
#define jsc_value_to_boolean (::ui::webKitFunctions.jsc_value_to_boolean)
#define jsc_value_to_double (::ui::webKitFunctions.jsc_value_to_double)
// The text is newly allocated, and the caller frees it with g_free().
#define jsc_value_to_string (::ui::webKitFunctions.jsc_value_to_string)
// Cancelling is the one answer to a file chooser in this list; the function that hands over chosen
// files is not in it.
#define webkit_file_chooser_request_cancel (::ui::webKitFunctions.webkit_file_chooser_request_cancel)
// The name may be null. Like the action's request, it belongs to the action and must be copied if
// it is to be kept longer.
#define webkit_navigation_action_get_frame_name (::ui::webKitFunctions.webkit_navigation_action_get_frame_name)
#define webkit_navigation_action_get_navigation_type (::ui::webKitFunctions.webkit_navigation_action_get_navigation_type)
#define webkit_navigation_action_get_request (::ui::webKitFunctions.webkit_navigation_action_get_request)
#define webkit_navigation_action_is_user_gesture (::ui::webKitFunctions.webkit_navigation_action_is_user_gesture)
// Valid for navigation and new-window decisions, not for response decisions, so the kind of
// decision is checked before the cast. The action belongs to the decision.
#define webkit_navigation_policy_decision_get_navigation_action (::ui::webKitFunctions.webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type (::ui::webKitFunctions.webkit_navigation_policy_decision_get_type)
// Permission requests can be denied through this table but not granted, as the allowing call is
// not listed.
#define webkit_permission_request_deny (::ui::webKitFunctions.webkit_permission_request_deny)
// A decision may be answered later if the signal handler takes a reference and returns TRUE.
// Leaving it unanswered does not block the load, since the engine's default is to go ahead;
// stopping it takes this call.
#define webkit_policy_decision_ignore (::ui::webKitFunctions.webkit_policy_decision_ignore)
#define webkit_policy_decision_use (::ui::webKitFunctions.webkit_policy_decision_use)
#define webkit_response_policy_decision_get_type (::ui::webKitFunctions.webkit_response_policy_decision_get_type)
// False means that the engine cannot show a response of this type itself, so using it would not
// display a page.
#define webkit_response_policy_decision_is_mime_type_supported (::ui::webKitFunctions.webkit_response_policy_decision_is_mime_type_supported)
// For a dialog that was kept with webkit_script_dialog_ref() and is answered after the signal
// handler returned. Set the answer first, then close.
#define webkit_script_dialog_close (::ui::webKitFunctions.webkit_script_dialog_close)
// Meant for confirm and before-unload dialogs, as the two prompt functions are for prompts. Look
// at webkit_script_dialog_get_dialog_type() before calling any of them.
#define webkit_script_dialog_confirm_set_confirmed (::ui::webKitFunctions.webkit_script_dialog_confirm_set_confirmed)
#define webkit_script_dialog_get_dialog_type (::ui::webKitFunctions.webkit_script_dialog_get_dialog_type)
#define webkit_script_dialog_get_message (::ui::webKitFunctions.webkit_script_dialog_get_message)
#define webkit_script_dialog_prompt_get_default_text (::ui::webKitFunctions.webkit_script_dialog_prompt_get_default_text)
#define webkit_script_dialog_prompt_set_text (::ui::webKitFunctions.webkit_script_dialog_prompt_set_text)
// A script dialog is not a GObject, so g_object_ref() does not work on it. While the reference is
// held the page's script waits for its answer, so each kept dialog has to be closed and released
// in the end.
#define webkit_script_dialog_ref (::ui::webKitFunctions.webkit_script_dialog_ref)
#define webkit_script_dialog_unref (::ui::webKitFunctions.webkit_script_dialog_unref)
// WebEngine::configure() calls the settings functions from here to the one about opening windows.
// A setting added there needs its setter in this table as well.
#define webkit_settings_set_allow_file_access_from_file_urls (::ui::webKitFunctions.webkit_settings_set_allow_file_access_from_file_urls)
#define webkit_settings_set_allow_universal_access_from_file_urls (::ui::webKitFunctions.webkit_settings_set_allow_universal_access_from_file_urls)
#define webkit_settings_set_enable_developer_extras (::ui::webKitFunctions.webkit_settings_set_enable_developer_extras)
#define webkit_settings_set_enable_media_stream (::ui::webKitFunctions.webkit_settings_set_enable_media_stream)
#define webkit_settings_set_enable_smooth_scrolling (::ui::webKitFunctions.webkit_settings_set_enable_smooth_scrolling)
#define webkit_settings_set_enable_webaudio (::ui::webKitFunctions.webkit_settings_set_enable_webaudio)
#define webkit_settings_set_enable_webgl (::ui::webKitFunctions.webkit_settings_set_enable_webgl)
#define webkit_settings_set_enable_webrtc (::ui::webKitFunctions.webkit_settings_set_enable_webrtc)
#define webkit_settings_set_enable_write_console_messages_to_stdout (::ui::webKitFunctions.webkit_settings_set_enable_write_console_messages_to_stdout)
// The policy constants passed to this are enum values from the headers. They are fixed when
// compiling and need no entry in the table.
#define webkit_settings_set_hardware_acceleration_policy (::ui::webKitFunctions.webkit_settings_set_hardware_acceleration_policy)
#define webkit_settings_set_javascript_can_access_clipboard (::ui::webKitFunctions.webkit_settings_set_javascript_can_access_clipboard)
#define webkit_settings_set_javascript_can_open_windows_automatically (::ui::webKitFunctions.webkit_settings_set_javascript_can_open_windows_automatically)
// May be null when the request is not an HTTP one, so check it before comparing. The text belongs
// to the request.
#define webkit_uri_request_get_http_method (::ui::webKitFunctions.webkit_uri_request_get_http_method)
#define webkit_uri_request_get_uri (::ui::webKitFunctions.webkit_uri_request_get_uri)
// Reached through WEBKIT_USER_CONTENT_FILTER_STORE(), with which WebEngine.cpp casts the source
// object in its save callback.
#define webkit_user_content_filter_store_get_type (::ui::webKitFunctions.webkit_user_content_filter_store_get_type)
#define webkit_user_content_filter_store_new (::ui::webKitFunctions.webkit_user_content_filter_store_new)
#define webkit_user_content_filter_store_save (::ui::webKitFunctions.webkit_user_content_filter_store_save)
// Must be called from the save's callback to collect the outcome: a filter that the caller owns,
// or null with the error set.
#define webkit_user_content_filter_store_save_finish (::ui::webKitFunctions.webkit_user_content_filter_store_save_finish)
// The manager takes its own reference, so one compiled filter can serve several managers while
// WebEngine keeps it in its map.
#define webkit_user_content_manager_add_filter (::ui::webKitFunctions.webkit_user_content_manager_add_filter)
#define webkit_user_content_manager_new (::ui::webKitFunctions.webkit_user_content_manager_new)
// No function for removing a single filter is listed. To change the rules of a page, clear them
// and add the wanted ones again.
#define webkit_user_content_manager_remove_all_filters (::ui::webKitFunctions.webkit_user_content_manager_remove_all_filters)
// The manager belongs to the context and is not released by the caller.
#define webkit_web_context_get_website_data_manager (::ui::webKitFunctions.webkit_web_context_get_website_data_manager)
#define webkit_web_context_new_ephemeral (::ui::webKitFunctions.webkit_web_context_new_ephemeral)
#define webkit_web_context_set_cache_model (::ui::webKitFunctions.webkit_web_context_set_cache_model)
// Has to be set before the context starts its first web process, which is why WebEngine::start()
// does it right after creating the context.
#define webkit_web_context_set_sandbox_enabled (::ui::webKitFunctions.webkit_web_context_set_sandbox_enabled)
#define webkit_web_context_set_spell_checking_enabled (::ui::webKitFunctions.webkit_web_context_set_spell_checking_enabled)
#define webkit_web_view_can_go_back (::ui::webKitFunctions.webkit_web_view_can_go_back)
// Only starts the script; the result arrives in the callback. A length of -1 means that the script
// text ends at its null byte.
#define webkit_web_view_evaluate_javascript (::ui::webKitFunctions.webkit_web_view_evaluate_javascript)
// Returns a new reference to the script's value, to be read with the jsc_value functions. It is
// null with the error set when the script threw, so check before reading.
#define webkit_web_view_evaluate_javascript_finish (::ui::webKitFunctions.webkit_web_view_evaluate_javascript_finish)
#define webkit_web_view_execute_editing_command (::ui::webKitFunctions.webkit_web_view_execute_editing_command)
#define webkit_web_view_execute_editing_command_with_argument (::ui::webKitFunctions.webkit_web_view_execute_editing_command_with_argument)
// Runs from 0.0 to 1.0 and is an estimate, so it does not replace webkit_web_view_is_loading() as
// the test for a finished load.
#define webkit_web_view_get_estimated_load_progress (::ui::webKitFunctions.webkit_web_view_get_estimated_load_progress)
// The settings belong to the view. An object of this kind is what WebEngine::configure() expects.
#define webkit_web_view_get_settings (::ui::webKitFunctions.webkit_web_view_get_settings)
// May be null, for instance before a page has loaded. The view owns the text and replaces it as
// pages change, so copy it to keep it; the same holds for webkit_web_view_get_uri().
#define webkit_web_view_get_title (::ui::webKitFunctions.webkit_web_view_get_title)
#define webkit_web_view_get_type (::ui::webKitFunctions.webkit_web_view_get_type)
#define webkit_web_view_get_uri (::ui::webKitFunctions.webkit_web_view_get_uri)
// A factor, not a percentage: 1.0 is the normal size and 1.5 is half as large again.
#define webkit_web_view_get_zoom_level (::ui::webKitFunctions.webkit_web_view_get_zoom_level)
#define webkit_web_view_go_back (::ui::webKitFunctions.webkit_web_view_go_back)
#define webkit_web_view_is_loading (::ui::webKitFunctions.webkit_web_view_is_loading)
// The base address may be null; relative links in the HTML then have nothing to resolve against.
#define webkit_web_view_load_html (::ui::webKitFunctions.webkit_web_view_load_html)
#define webkit_web_view_load_uri (::ui::webKitFunctions.webkit_web_view_load_uri)
#define webkit_web_view_reload (::ui::webKitFunctions.webkit_web_view_reload)
#define webkit_web_view_set_zoom_level (::ui::webKitFunctions.webkit_web_view_set_zoom_level)
// A load cut short this way is reported as failed with a cancellation error, which a handler
// should tell apart from a real failure.
#define webkit_web_view_stop_loading (::ui::webKitFunctions.webkit_web_view_stop_loading)
// Takes a time span, and 0 stands for everything regardless of age, which is what
// WebEngine::removeAllWebsiteData() passes.
#define webkit_website_data_manager_clear (::ui::webKitFunctions.webkit_website_data_manager_clear)
#define webkit_website_data_manager_clear_finish (::ui::webKitFunctions.webkit_website_data_manager_clear_finish)
// Used by the cast in the callback that clears website data. A define added after this one must
// stay above the #endif, or it would also apply in WebKitFunctions.cpp, where the loader needs the
// bare names.
#define webkit_website_data_manager_get_type (::ui::webKitFunctions.webkit_website_data_manager_get_type)
#endif
