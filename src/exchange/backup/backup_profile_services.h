// Puts the automatic backups into the profiles store's services: the registered services are
// wrapped so that their backup request writes a backup, and every other request still goes to
// them. Call at start-up after the services are registered.
//
//   ledrix::setProfileServices(std::make_shared<AppProfileServices>());
//   ledrix::installBackupProfileServices();
#pragma once

namespace ledrix {

void installBackupProfileServices();

} // namespace ledrix
