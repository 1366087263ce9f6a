// Installs the presentation's side of the variable store's access and the
// file writer's listener.
#pragma once

void InstallPresentationAccess();
