<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Boîte à outils Lumora</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Recherche de mises à jour</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Temps restant</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Vous utilisez déjà la dernière version</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Version actuelle</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Téléchargement terminé&#xa0;!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Échec du téléchargement&#xa0;!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Le paquet de mise à jour n’a pas pu être vérifié.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>L’espace disque disponible est insuffisant.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Une autre mise à jour de ce produit est déjà en cours.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>La mise à jour ne peut pas être conservée en sécurité dans %1 : elle appartient à un autre utilisateur ou celui-ci peut la modifier.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Le programme d’installation n’a pas pu être lancé.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Le serveur de mises à jour n’a pas décrit la mise à jour en entier.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>L&apos;installation nécessite un redémarrage du programme. Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Vérifiez que votre connexion réseau fonctionne, puis réessayez.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Échec de la recherche de mises à jour&#xa0;!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Accueil</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Une nouvelle version est disponible.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notes de version</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Date de publication</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 minutes</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 secondes</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 seconde</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>environ %1 heures</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>environ une heure</translation>
    </message>
</context>
</TS>
