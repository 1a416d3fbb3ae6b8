// The station lists are fetched while the window is being built: both downloads begin early in the
// start-up and run side by side, and the start-up takes each result at its own step, radio first,
// so what the user sees (the progress display, an alert for a list that failed, the filled lists)
// comes in the same order as with downloads made one after the other at that step.
#pragma once

namespace tolvaro {

// Starts the downloads of both station lists into the cache folder (UserAgent must be set).
// A second call while downloads are pending does nothing.
void StartStationListDownloads();

// The result of the kind's download: waits for it (GUI thread) while the window processes its
// events. When none was started, downloads the list now, as DownloadStationFile(0) does.
// True when the list arrived whole with status 200.
bool TakeStationListDownload(int kind);

// Cancels and ends downloads nobody will take (a start-up that ends early).
void AbandonStationListDownloads();

}  // namespace tolvaro
