#pragma once

// The two folder checks behind the warnings of the automatic settings card
// and of the sort-now card: a folder on the network (several stations could
// file the same file) and a folder that a cloud service synchronises (every
// filed file goes online). Neither keeps state: every build of a card asks
// again. Both reach the file system only through a time-limited question,
// so a dead network mount never freezes the window.

#include "enterprise/auto_card.h"
#include "platform/json.h"
#include "platform/os.h"
#include "notices/alert.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class KitLabel;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

// The OneDrive roots named by the environment, in lookup order.
inline constexpr const char* VARIABLES_ONEDRIVE[] = {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"};

// (pattern, service): the first pattern found anywhere in the lower-cased
// path with "/" separators names the service.
using TableNuages = std::vector<std::pair<std::string, std::string>>;
const TableNuages& TABLE_NUAGES();

// What the checks read of the machine; the real one by default.
struct MachineDossiers {
    // An environment variable; none when unset.
    std::function<std::optional<std::string>(const std::string& nom)> variable;
    // Whether an absolute folder lies on a network file system; the answer
    // must come within `limite`, else the folder counts as local.
    std::function<bool(const std::string& chemin)> sur_reseau;
    // The mount that holds an absolute folder and its backend, from the
    // mount table, within `limite`; none when it cannot tell.
    std::function<std::optional<platform::MountPlace>(const std::string& chemin)> montage;
    TableNuages nuages;
    std::chrono::milliseconds limite{0};
};
MachineDossiers machine_reelle();

// True for a UNC path ("\\\\" or "//" first, no system call) and for an
// absolute folder on a network mount; false for nothing, a drive-letter path
// (this system has no drives) and a relative path. Never raises.
bool _ent_est_reseau(const std::string& chemin, const MachineDossiers& m = machine_reelle());

// The canonical form the cloud check compares: the real path (absolute,
// "." and ".." gone, the existing part with its links followed, no trailing
// separator), lower case; none when the path cannot be resolved in time.
std::optional<std::string> forme_canonique(const std::string& chemin, const MachineDossiers& m);

// The service a mount sends its files to: Google Drive or OneDrive opened
// through the desktop's online accounts (gvfs's "google-drive" and
// "onedrive" places, kio-fuse's "gdrive"), the FUSE clients of those
// services, and an rclone remote whose name the table recognises; none
// for any other mount.
std::optional<std::string> service_du_montage(const platform::MountPlace& place, const TableNuages& nuages);

// "OneDrive" for a folder at or under a OneDrive root of the environment,
// else the service of the mount that holds it, else the service of the
// first pattern of the table found in the path, else none.
std::optional<std::string> _ent_cloud_de(const std::string& chemin, const MachineDossiers& m = machine_reelle());

// Adds, after what `parent` holds, the warning line naming the service that
// synchronises `chemin`; nothing when none does. Returns the line.
std::shared_ptr<toolkit::KitLabel> _ent_alerte_cloud(const std::shared_ptr<toolkit::W>& parent,
                                                     const std::string& chemin, const look::Palette& c,
                                                     const Json& txt, const MachineDossiers& m = machine_reelle());

// Both checks for the automatic settings card.
VerificationsDossiersAuto verifications_dossiers(MachineDossiers m = machine_reelle());

}  // namespace quenza::enterprise
