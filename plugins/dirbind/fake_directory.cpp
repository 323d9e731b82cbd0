// The fake directory layer of fake_directory.h.
#include "plugins/dirbind/fake_directory.h"

#include <cstdio>

#include "common/memory.h"
#include "plugins/dirbind/directory_search.h"

std::vector<BindCall> bind_calls;
std::vector<std::string> events;
int open_links;
int open_answer = directory_opened;
int bind_answer = 1;
std::map<std::string, int> bind_answers;
DirectorySearchStatus search_status = directory_search_done;
int search_entries = 1;
std::string found_dn = "uid=found,ou=unit,o=example";
int found_dn_readable = 1;
int name_answer = 2;
std::string entry_name;
int start_tls_bounded = 1;
std::string lost_after;

namespace {

DirectoryTarget opened_target;
int link_lost;

std::string target_host(const DirectoryTarget &target)
{
    if (target.host_list != nullptr)
        return target.host_list;
    std::string urls;
    for (int i = 0; i < target.server_count; i++)
        urls += std::string(i ? " " : "") + (target.servers[i].secure ? "ldaps://" : "ldap://") +
                target.servers[i].host + ":" + std::to_string(target.servers[i].port);
    return urls;
}

// Whether the fake's server goes away at the operation named kind.
int goes_away(const char *kind)
{
    if (lost_after == kind)
        link_lost = 1;
    return link_lost;
}

}  // namespace

void fake_search_finds(int found)
{
    search_status = found == directory_found_many   ? directory_search_size_exceeded
                    : found == directory_search_failed ? directory_search_error
                                                       : directory_search_done;
    search_entries = found == directory_found_one ? 1 : 0;
    found_dn_readable = 1;
}

void directory_prepare(void) {}

int directory_start_tls_bounded(void)
{
    return start_tls_bounded;
}

int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size)
{
    opened_target = *target;
    events.push_back("open " + target_host(*target) + (target->start_tls ? " starttls" : "") + " timeout " +
                     std::to_string(target->timeout_seconds));
    snprintf(detail, size, "%s",
             open_answer == directory_opened        ? ""
             : open_answer == directory_unreachable ? "Can't contact LDAP server"
                                                    : "certificate not trusted");
    if (open_answer != directory_opened)
        return open_answer;
    open_links++;
    link_lost = 0;
    link->handle = &opened_target;
    return directory_opened;
}

int directory_link_lost(const DirectoryLink *)
{
    return link_lost;
}

int directory_bind(DirectoryLink *, const char *dn, const char *password, char *detail, size_t size)
{
    events.push_back(std::string("bind ") + dn);
    bind_calls.push_back({target_host(opened_target), opened_target.port, dn, password});
    auto answer = bind_answers.find(dn);
    int accepted = answer != bind_answers.end() ? answer->second : bind_answer;
    if (goes_away("bind")) {
        snprintf(detail, size, "Can't contact LDAP server");
        return 0;
    }
    snprintf(detail, size, "%s", accepted ? "" : "Invalid credentials");
    return accepted;
}

DirectorySearchStatus directory_search_subtree(DirectoryLink *, const char *base, const char *filter,
                                               int entry_limit, int *entries, char **first_dn)
{
    events.push_back(std::string("search ") + base + " " + filter);
    *entries = 0;
    *first_dn = nullptr;
    if (goes_away("search"))
        return directory_search_error;
    if (search_status != directory_search_done)
        return search_status;
    *entries = search_entries < entry_limit ? search_entries : entry_limit;
    if (*entries > 0 && found_dn_readable)
        *first_dn = xstrdup(found_dn.c_str());
    return directory_search_done;
}

int directory_entry_names(DirectoryLink *, const char *dn, const char *attribute, const char *name, char *detail,
                          size_t size)
{
    events.push_back(std::string("read ") + dn + " " + attribute);
    if (goes_away("read")) {
        snprintf(detail, size, "Can't contact LDAP server");
        return directory_name_unread;
    }
    int found = name_answer != 2                           ? name_answer
                : entry_name.empty() || entry_name == name ? directory_name_matches
                                                           : directory_name_differs;
    snprintf(detail, size, "%s", found == directory_name_unread ? "Insufficient access" : "");
    return found;
}

const char *directory_trust_source(void)
{
    return "the fake's authorities";
}

void directory_close(DirectoryLink *link)
{
    events.push_back("close");
    open_links--;
    link->handle = nullptr;
}
