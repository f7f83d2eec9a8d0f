NODEDIFF.A16    17920  01-16-23  Nodelist difference file for day 016        NOD
FSXNET.Z16       6144  01-16-23  fsxNet nodelist for day 016, with all zones,NET
 .                               regions, hubs and nodes                       .
