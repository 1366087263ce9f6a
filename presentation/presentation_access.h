// Installs the presentation's side of the variable store's access.
#pragma once

void InstallPresentationAccess();
