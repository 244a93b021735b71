/*
 * Answers web view requests for the app's embedded pages and for local files under the chat
 * folder. Registration gives WebKit one handler per scheme together with a heap-allocated settings
 * struct, which the handler receives as its data pointer. Each handler splits the URI, checks the
 * host, looks up the content and sends it, or a plain-text refusal, through the same finishing
 * function. The settings are only read after registration.
 */
#include "platform/gtk/gtk_schemes.hpp"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <string>
#include <variant>

#include "platform/app_assets.hpp"
#include "platform/local_files.hpp"

namespace varnik::platform::gtk {
namespace {

// Handler data for the local-file scheme; the web context owns it through free_local_scheme.
struct LocalScheme {
  std::filesystem::path chat_dir;
};

// A request without a reported method counts as a GET.
std::string method_of(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr ? "GET" : method;
}

// Host and (still percent-encoded) path of the request's URI.
bool split_uri(WebKitURISchemeRequest* request, std::string& host, std::string& path) {
  // G_URI_FLAGS_ENCODED leaves an escape such as "%2F" as written, so the lookups in find_app_file
  // and open_local_file receive the path undecoded.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* uri_host = g_uri_get_host(uri);
  // A URI without a host yields an empty string, which both handlers then compare with the host
  // they expect.
  host = uri_host == nullptr ? "" : uri_host;
  path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return true;
}

// Sends one complete response. The caller keeps its own reference to the stream and must drop it
// afterwards; a negative length means unknown and leaves out the Content-Length header.
void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const std::string& mime,
            std::initializer_list<std::pair<const char*, std::string>> headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers replace the response's own, so they carry its type and length as well.
  soup_message_headers_append(soup_headers, "Content-Type", mime.c_str());
  if (length >= 0) soup_message_headers_set_content_length(soup_headers, length);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                 std::initializer_list<std::pair<const char*, std::string>> headers = {}) {
  // g_bytes_new copies the text, because WebKit may read the stream after this function has
  // returned and the string is gone.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  finish(request, stream, static_cast<gint64>(text.size()), status, "text/plain; charset=utf-8",
         headers);
  g_object_unref(stream);
}

struct AppScheme {
  std::string content_security_policy;
};

// Serves embedded files. The host is checked before the method, so a POST to a wrong host gets 404
// and a POST to the right one gets 405, whether or not the path exists.
void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const AppScheme*>(data);
  std::string host;
  std::string path;
  if (!split_uri(request, host, path) || host != kAppHost) {
    finish_text(request, 404, "not found");
    return;
  }
  if (method_of(request) != "GET") {
    finish_text(request, 405, "method not allowed");
    return;
  }
  const std::optional<embedded::File> file = find_app_file(path);
  if (!file) {
    finish_text(request, 404, "not found");
    return;
  }
  // The embedded bytes live as long as the program; the stream only borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      file->data.data(), static_cast<gssize>(file->data.size()), nullptr);
  // The policy built at registration goes out with each file served here, which is how the limit
  // on framed pages reaches the app's documents. "nosniff" makes the declared MIME type binding,
  // and "no-cache" requires revalidation before a stored copy is reused.
  finish(request, stream, static_cast<gint64>(file->data.size()), 200,
         std::string(mime_type_of(file->path)),
         {{"Content-Security-Policy", scheme->content_security_policy},
          {"X-Content-Type-Options", "nosniff"},
          {"Cache-Control", "no-cache"}});
  g_object_unref(stream);
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const LocalScheme*>(data);
  // An origin is written without a trailing slash, so the last character of app_url("") is cut
  // off; the header has to equal the page's origin exactly to match.
  const std::string cors_origin = app_url("").substr(0, app_url("").size() - 1);
  std::string host;
  std::string path;
  if (!split_uri(request, host, path) || host != "localhost") {
    // Refusals carry the CORS header as well; without it the app's page would see a network error
    // instead of the status.
    finish_text(request, 404, "not found", {{"Access-Control-Allow-Origin", cors_origin}});
    return;
  }
  // The result is either a refusal with its status and reason or an open file; the method is
  // passed along, so which methods are allowed is decided there.
  auto opened = open_local_file(scheme->chat_dir, method_of(request), path);
  if (auto* refusal = std::get_if<LocalFileRefusal>(&opened)) {
    finish_text(request, refusal->status, refusal->reason,
                {{"Access-Control-Allow-Origin", cors_origin}});
    return;
  }
  LocalFile& file = std::get<LocalFile>(opened);
  // release() gives up the descriptor and TRUE makes the stream close it, so it has exactly one
  // owner throughout.
  GInputStream* stream = g_unix_input_stream_new(file.fd.release(), TRUE);
  finish(request, stream, static_cast<gint64>(file.size), 200, file.mime_type,
         {{"Access-Control-Allow-Origin", cors_origin}});
  g_object_unref(stream);
}

// Destroy callback: the unique_ptr takes the struct back and deletes it with its real type, which
// a plain gpointer no longer carries.
void free_local_scheme(gpointer data) {
  std::unique_ptr<LocalScheme> owned(static_cast<LocalScheme*>(data));
}

void free_app_scheme(gpointer data) {
  std::unique_ptr<AppScheme> owned(static_cast<AppScheme*>(data));
}

}  // namespace

// Call this once per context, before its views load pages from these schemes.
void register_schemes(WebKitWebContext* context, std::filesystem::path chat_dir,
                      std::string_view frame_root) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string app(kAppScheme);
  const std::string local(kLocalFileScheme);
  // A secure scheme is not treated as mixed content, and a CORS-enabled one may be the target of
  // cross-origin requests. The app's pages need the latter to fetch local files, which live under
  // a different scheme and thus a different origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, app.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, local.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, local.c_str());

  auto app_scheme = std::make_unique<AppScheme>(AppScheme{content_security_policy(frame_root)});
  // release() hands the struct to the context, which frees it through the callback given last; it
  // must stay alive as long as requests can arrive.
  webkit_web_context_register_uri_scheme(context, app.c_str(), serve_app, app_scheme.release(),
                                         free_app_scheme);
  auto scheme = std::make_unique<LocalScheme>(LocalScheme{std::move(chat_dir)});
  webkit_web_context_register_uri_scheme(context, local.c_str(), serve_local_file, scheme.release(),
                                         free_local_scheme);
}

}  // namespace varnik::platform::gtk
